/*
 * Turns GitHub user-attachment links into the addresses the backend answers with, either as a
 * blocking callback for the Markdown viewer or as a click action that resolves on the blocking
 * pool and opens the browser from the continuation.
 */
#include "pages/github_shared/asset_url.h"

#include "gfm_markdown_viewer/image.h"
#include "gui/task.h"
#include "ui/open_link.h"

namespace workspace::github_shared {

gfm_markdown_viewer::AssetUrlResolver make_asset_url_resolver(const api::ApiClient& client)
{
    return [client](const std::string& url) -> std::optional<std::string> {
        auto resolved = client.resolve_github_asset_url(url);
        if (!resolved)
            return std::nullopt;
        return std::move(*resolved);
    };
}

bool try_open_github_asset_url(std::string_view url, const api::ApiClient& client, gui::App& app)
{
    (void)app;
    if (!gfm_markdown_viewer::is_github_user_attachment_url(url))
        return false;
    // The backend may be slow: the window must not wait for it.
    gui::spawn_blocking([client, url = std::string(url)] {
        // The task works on its own copies, since the text behind the `url` view may be gone by
        // the time it runs.
        auto resolved = client.resolve_github_asset_url(url);
        if (resolved && ui::is_openable_link(*resolved))
            return std::move(*resolved);
        return url;
    }).then([](std::string address) {
          ui::open_link(gui::App::current(), address);
      }).detach();
    return true;
}

} // namespace workspace::github_shared
