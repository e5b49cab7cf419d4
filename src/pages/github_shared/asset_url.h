#pragma once

// GitHub user-attachment links go through the backend, which answers with an address the
// application may load or open.

#include <string_view>

#include "gfm_markdown_viewer/render_options.h"
#include "gui/app.h"
#include "workspace/api/api_client.h"

namespace workspace::github_shared {

// The Markdown viewer's resolver of user-attachment links, holding its own copy of
// `client`; a failed resolution gives none. Safe to call from several threads at once;
// each call blocks its thread on the backend.
[[nodiscard]] gfm_markdown_viewer::AssetUrlResolver make_asset_url_resolver(const api::ApiClient& client);

// For a GitHub user-attachment `url`: resolves it through the backend off the UI thread,
// then opens the resolved address in the browser (the given URL when resolving fails or
// the answer is not an http(s) address), and returns true at once. Any other URL
// returns false without a request, for the caller to handle. UI thread.
bool try_open_github_asset_url(std::string_view url, const api::ApiClient& client, gui::App& app);

} // namespace workspace::github_shared
