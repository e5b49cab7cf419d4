#pragma once

// GitHub user-attachment links go through the backend, which answers with an address the
// application may load or open.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "workspace/api/api_client.h"

namespace workspace::github_shared {

// The markdown viewer's asset-URL resolver: a shared callback from a URL to the address
// it resolves to, or none. Safe to call from several threads at once; each call blocks
// its thread on the backend.
// STAND-IN: the markdown viewer's render options are not built yet; this is the type
// they will take.
using AssetUrlResolver = std::shared_ptr<const std::function<std::optional<std::string>(std::string_view url)>>;

// A resolver holding its own copy of `client`; a failed resolution gives none.
[[nodiscard]] AssetUrlResolver make_asset_url_resolver(const api::ApiClient& client);

// For a GitHub user-attachment `url`: resolves it through the backend off the UI thread,
// then opens the resolved address in the browser (the given URL when resolving fails or
// the answer is not an http(s) address), and returns true at once. Any other URL
// returns false without a request, for the caller to handle. UI thread.
bool try_open_github_asset_url(std::string_view url, const api::ApiClient& client, gui::App& app);

} // namespace workspace::github_shared
