#pragma once

// The home page in a test window against the fake backend, signed in as the example
// world's user, with the router and navigation history installed, a scratch
// configuration folder, pictures served from a table instead of the network and a wall
// clock fixed at 2026-12-16 09:30 UTC.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "gui/remote_image.h"
#include "pages/github_page/github_page.h"
#include "tests/support/kit/picture_fetcher.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_page {

inline const std::chrono::system_clock::time_point kFixedNow
    = std::chrono::sys_days { std::chrono::year(2026) / 12 / 16 } + std::chrono::hours(9) + std::chrono::minutes(30);

class GithubPageTest : public test_support::PageTest<GithubPage> {
protected:
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        NotificationCountStore::install(t);
        record_breadcrumbs();
        // The pictures of the world's repositories and of its signed-in user.
        auto pictures = std::make_shared<kit::test::PictureFetcher>();
        pictures->pictures["https://avatars.githubusercontent.com/u/1000001?v=4"]
            = kit::test::square_picture(52, "#7c3aed");
        pictures->pictures["https://avatars.githubusercontent.com/u/1000002?v=4"]
            = kit::test::square_picture(32, "#0d9488");
        gui::install_remote_image_fetcher(t, pictures);
    }

    void sign_in(std::string name = "Mira Devlin")
    {
        User user;
        user.name = std::move(name);
        user.github_login = std::string(test_support::world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
    }

    // Signs in, opens the page at the fixed time, refreshes it as the shell does when it
    // shows the page, and lets the answers land.
    void open_signed_in(gui::Size size = { 1400, 860 })
    {
        sign_in();
        open_page(size);
        on_page([](GithubPage& page, auto& cx) {
            page.wall_clock = [] { return kFixedNow; };
            cx.notify();
        });
        GithubPageHandle::refresh(t);
        settle();
    }

    const GithubNotificationListDelegate& notifications() { return state().notification_list.read(t).delegate(); }
    const GithubRepositoryListDelegate& repositories()
    {
        return state().repository_list.read(t).delegate<GithubRepositoryListDelegate>();
    }
    const GithubPullRequestListDelegate& pull_requests() { return state().pull_request_list.read(t).delegate(); }

    // "H <title>" for headers, the row's title otherwise.
    std::vector<std::string> notification_entries()
    {
        std::vector<std::string> out;
        for (const auto& entry : notifications().entries())
            out.push_back(entry.is_header() ? "H " + entry.title : entry.row->notification->subject.title);
        return out;
    }
    std::vector<std::string> repository_names()
    {
        std::vector<std::string> out;
        for (const auto& row : repositories().visible_rows())
            out.push_back(row->repository->full_name);
        return out;
    }
    std::vector<std::string> tab_names()
    {
        std::vector<std::string> out;
        for (const auto& state : state().saved_lists().tabs())
            out.push_back(state.tab.name);
        return out;
    }
    std::size_t requests_to(std::string_view path) { return backend().requests_to(path).size(); }
};

} // namespace workspace::github_page
