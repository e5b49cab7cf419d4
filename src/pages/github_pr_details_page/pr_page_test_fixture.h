#pragma once

// The pull-request page in a test window against the fake backend, signed in as the
// example world's user, with the router and navigation history installed.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "gui/executor.h"
#include "gui/scene.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {

// Runs what the UI thread has queued and draws a frame when one is due, without parking:
// parking waits for every request, a held one too.
inline void draw_without_parking(const gui::test::TestWindow& window)
{
    gui::Dispatcher::current()->drain_foreground();
    window.window().draw_if_dirty();
}

// As the page tests' `capture_light_and_dark`, without parking: for a page with a held
// request on its way.
inline void capture_without_parking(gui::App& app, const gui::test::TestWindow& window, const std::string& name)
{
    for (auto mode : { kit::ThemeMode::Light, kit::ThemeMode::Dark }) {
        kit::Theme::change(app, mode);
        draw_without_parking(window);
        const auto file = kit::test::screenshot_dir("github_pr_details_page")
            / (name + (mode == kit::ThemeMode::Dark ? "-dark.png" : "-light.png"));
        auto image = gui::render_scene(window.window().scene(), window.window().viewport_size(), 1, gui::white());
        ASSERT_TRUE(image.save_png(file.string())) << file;
    }
    kit::Theme::change(app, kit::ThemeMode::Light);
    draw_without_parking(window);
}

class PrPageTest : public test_support::PageTest<GithubPrDetailsPage> {
protected:
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        sign_in_as(test_support::world::kLogin);
        record_breadcrumbs();
    }

    void sign_in_as(std::string_view login)
    {
        User user;
        user.github_login = std::string(login);
        AuthStateStore::set(t, AuthAuthenticated { user });
    }

    // Opens the page and shows acme/widgets#42 through the handle.
    void show_pull_request(GithubPrOpenTarget target = {}, GithubPrBackTarget back = std::nullopt)
    {
        if (!page)
            open_page();
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "acme", "widgets", 42, back, target);
        settle();
    }

    // The paths of the backend requests since the last call, without duplicates.
    std::set<std::string> take_request_paths()
    {
        std::set<std::string> paths;
        for (const auto& request : backend().requests())
            paths.insert(request.method + " " + request.path);
        backend().clear_requests();
        return paths;
    }

    bool has_breadcrumb(std::string_view category, std::string_view message)
    {
        auto all = breadcrumbs(category);
        return std::ranges::find(all, message) != all.end();
    }
};

} // namespace workspace::github_pr_details_page
