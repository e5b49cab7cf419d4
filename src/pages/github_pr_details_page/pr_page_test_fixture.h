#pragma once

// The pull-request page in a test window against the fake backend, signed in as the
// example world's user, with the router and navigation history installed.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Presses and releases the middle of the element `id` of the last frame, drawing a frame
// after each step, without parking: for a page with a held request on its way.
inline void click_without_parking(const gui::test::TestWindow& window, const std::string& id)
{
    gui::Window& w = window.window();
    const gui::ElementRecord* record = w.find_record(id);
    if (!record) {
        ADD_FAILURE() << "no element with id " << id;
        return;
    }
    const gui::Point at = record->bounds.center();
    w.dispatch_mouse_move({ .position = at });
    draw_without_parking(window);
    w.dispatch_mouse_down({ .position = at });
    draw_without_parking(window);
    w.dispatch_mouse_up({ .position = at });
    draw_without_parking(window);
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

    // Whether the element `id` is in the last frame and takes input; draws nothing, so a
    // held request stays on its way.
    bool enabled(const std::string& id)
    {
        const gui::ElementRecord* found = window->window().find_record(id);
        return found && found->enabled;
    }

    // The bodies of the `method` requests to `path` since requests were last cleared.
    std::vector<nlohmann::json> bodies_to(std::string_view method, std::string_view path)
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : backend().requests())
            if (request.method == method && request.path == path)
                bodies.push_back(request.body.empty() ? nlohmann::json() : nlohmann::json::parse(request.body));
        return bodies;
    }

    // The world's answer to GET `path` of acme/widgets (any of #42's reads), with `edit`
    // applied to its JSON: a pull request the world does not hold.
    static test_support::CannedResponse edited_answer(
        const std::string& path, const std::function<void(nlohmann::json&)>& edit)
    {
        auto answer = test_support::world::answer("GET", path + "?org=acme&repo=widgets");
        auto body = nlohmann::json::parse(answer.body);
        edit(body);
        answer.body = body.dump();
        return answer;
    }
    // From now on #42's details, or its merge readiness report, are the world's as `edit`
    // changes them.
    void answer_details(const std::function<void(nlohmann::json&)>& edit)
    {
        const auto answer = edited_answer("/github/pr/42", [&](nlohmann::json& body) { edit(body["pullRequest"]); });
        backend().respond("GET", "/github/pr/42", answer.status, answer.body);
    }
    void answer_merge_readiness(const std::function<void(nlohmann::json&)>& edit)
    {
        const auto answer = edited_answer(
            "/github/pr/42/merge-readiness", [&](nlohmann::json& body) { edit(body["mergeReadiness"]); });
        backend().respond("GET", "/github/pr/42/merge-readiness", answer.status, answer.body);
    }

    // Chooses the item labelled `label` of the header's actions menu, as a click does.
    void choose_action(std::string_view label)
    {
        click("pr-actions-menu");
        for (int i = 0; auto item = window->find("menu-item-" + std::to_string(i)); ++i)
            if (item->text == label) {
                click(item->id);
                return;
            }
        ADD_FAILURE() << "no action " << label;
    }
    // Whether the actions menu's item `label` can be chosen; the menu is closed again.
    bool action_enabled(std::string_view label)
    {
        click("pr-actions-menu");
        bool can = false;
        for (int i = 0; auto item = window->find("menu-item-" + std::to_string(i)); ++i)
            can = can || (item->text == label && item->enabled);
        press("escape");
        return can;
    }
};

} // namespace workspace::github_pr_details_page
