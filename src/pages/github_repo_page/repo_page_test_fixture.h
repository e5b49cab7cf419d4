#pragma once

// The repository page in a test window against the fake backend, signed in as the example
// world's user, with the router and navigation history installed and pictures served
// from a table instead of the network.

#include <set>
#include <string>
#include <string_view>

#include "gui/remote_image.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_repo_page/readme_links.h"
#include "tests/support/kit/picture_fetcher.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_repo_page {

class RepoPageTest : public test_support::PageTest<GithubRepoPage> {
protected:
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        User user;
        user.github_login = std::string(test_support::world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
        auto pictures = std::make_shared<kit::test::PictureFetcher>();
        pictures->pictures["https://avatars.githubusercontent.com/u/1000001?v=4"]
            = kit::test::square_picture(52, "#7c3aed");
        pictures->pictures["https://avatars.githubusercontent.com/u/1000002?v=4"]
            = kit::test::square_picture(32, "#0d9488");
        pictures->pictures[std::string(kRawContentBaseUrl) + "acme/widgets/main/assets/logo.svg"]
            = kit::test::square_picture(96, "#2563eb");
        gui::install_remote_image_fetcher(t, pictures);
    }

    // Opens the page when needed and shows `owner`/`repo` through the handle.
    void show(std::string owner = "acme", std::string repo = "widgets", GithubRepoTarget target = RepoOverviewTarget {})
    {
        if (!page)
            open_page({ 1200, 720 });
        GithubRepoPageHandle::show_with_target(t, owner, repo, target);
        settle();
    }

    void set_tab(std::size_t tab)
    {
        on_page([&](GithubRepoPage& page, auto& cx) { page.set_active_tab(tab, window->window(), cx); });
        settle();
    }

    void select(std::string_view path)
    {
        on_page([&](GithubRepoPage& page, auto& cx) { page.select_code_file_by_repo_path(path, cx); });
        settle();
    }

    // "METHOD path?query" of the backend requests since the last call.
    std::multiset<std::string> take_requests()
    {
        std::multiset<std::string> out;
        for (const auto& request : backend().requests())
            out.insert(request.method + " " + request.path + (request.query.empty() ? "" : "?" + request.query));
        backend().clear_requests();
        return out;
    }

    std::string path() { return Router::pathname(t); }
};

} // namespace workspace::github_repo_page
