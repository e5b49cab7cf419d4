#pragma once

// The Git page in a test window on a scratch configuration, shared by the page's tests:
// open the page, let everything run, read its state and the window's elements, answer
// dialogs, and read the page's breadcrumbs.

#include "pages/git_page/git_page.h"

#include "editor/editor.h"
#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "platform/sentry/client.h"
#include "platform/sentry/transport.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/telemetry/error_reporting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <mutex>

namespace workspace::git_page {

using namespace std::chrono_literals;

// Keeps what the crash-report client would send, so tests can read the breadcrumbs.
class CapturingTransport final : public platform::sentry::Transport {
public:
    Result<void> send(const platform::sentry::Envelope& envelope) override
    {
        std::lock_guard lock(mutex);
        bodies.push_back(envelope.body);
        return {};
    }
    std::mutex mutex;
    std::vector<std::string> bodies;
};

// Writes the window in the light and the dark theme to the Git page's screenshot folder
// as "<name>-light.png" and "<name>-dark.png", leaving the light theme on.
inline void capture_light_and_dark(gui::test::TestApp& t, gui::test::TestWindow& window, const std::string& name)
{
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", name));
}

class GitPageTest : public ::testing::Test {
protected:
    GitPageTest()
    {
        git_test::isolate_git_environment();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        ::setenv("SHELL", "/bin/sh", 1);
        register_actions();
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.app().set_folder_prompt(prompt);
        ActiveLocalRepoStore::install(t);
        config::ConfigStore::set_clock_for_testing([this] { return ++now; });
    }
    ~GitPageTest() override { config::ConfigStore::set_clock_for_testing(nullptr); }

    void open_page(gui::Size size = { 1100, 640 })
    {
        window.emplace(kit::test::open_kit_window(
            t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = GitPage::create(window, app);
                return gui::view(*page);
            },
            size));
        settle();
    }

    void settle()
    {
        t.run_until_parked();
        window->draw();
    }

    const GitPage& state() { return page->read(t); }

    void type_in_editor(std::string_view text)
    {
        auto editor = state().diff_area().read(t).editor();
        ASSERT_TRUE(editor);
        editor->update(t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
            e.set_selection({ 0, 0 }, cx);
            e.replace_text_in_range(std::nullopt, text, cx);
        });
        settle();
    }
    bool dialog_open() { return kit::has_active_dialog(window->window(), t); }
    void answer(std::string_view button)
    {
        window->draw();
        window->simulate_click(button);
        settle();
    }

    std::string text(std::string_view id)
    {
        auto found = window->find(id);
        return found ? found->text : "<missing " + std::string(id) + ">";
    }

    // Opens the page on `repo`, recorded as the most recent repository.
    void open_repo(const git_test::ScratchRepo& repo)
    {
        config::ConfigStore::persist_recent_repository(repo.path());
        open_page();
    }
    // The notification on screen (the newest one), if any.
    std::optional<kit::Notification> notification()
    {
        auto root = kit::root_of(window->window(), t);
        auto all = root ? root->read(t).notifications() : std::vector<kit::Notification> {};
        if (all.empty())
            return std::nullopt;
        return all.back();
    }

    // The messages of the Git page's breadcrumbs recorded so far, oldest first.
    std::vector<std::string> git_breadcrumbs()
    {
        if (!telemetry) {
            transport = std::make_shared<CapturingTransport>();
            telemetry.emplace(sentry_context::start_error_reporting("http://key@127.0.0.1:9/1", transport).value());
            return {};
        }
        platform::sentry::capture_error(Error("probe"));
        EXPECT_TRUE(platform::sentry::flush(5s));
        std::string body;
        {
            std::lock_guard lock(transport->mutex);
            if (transport->bodies.empty())
                return {};
            body = transport->bodies.back();
        }
        // An envelope: its header, the item's header, then the event.
        std::size_t payload = body.find('\n', body.find('\n') + 1) + 1;
        auto event = nlohmann::json::parse(body.substr(payload));
        std::vector<std::string> messages;
        for (const auto& crumb :
            event.value("breadcrumbs", nlohmann::json::object()).value("values", nlohmann::json::array()))
            if (crumb.value("category", "") == "git.action")
                messages.push_back(crumb.value("message", ""));
        return messages;
    }
    // Starts recording: later calls of `git_breadcrumbs` list what was recorded since.
    void record_breadcrumbs() { (void)git_breadcrumbs(); }

    test_support::ScratchDir scratch;
    int64_t now = 1'000'000;
    std::shared_ptr<gui::FakeFolderPrompt> prompt = std::make_shared<gui::FakeFolderPrompt>();
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<GitPage>> page;
    std::shared_ptr<CapturingTransport> transport;
    std::optional<platform::sentry::ClientGuard> telemetry;
};

} // namespace workspace::git_page
