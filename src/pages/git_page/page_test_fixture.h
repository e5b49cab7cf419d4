#pragma once

// A Git page in a kit test window over scratch repositories, with the page's environment
// (git, HOME-like folders, the shell) isolated before anything reads it.

#include "pages/git_page/git_page.h"

#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/theme.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace workspace::git_page::test {

class PageTest : public ::testing::Test {
protected:
    PageTest()
    {
        git_test::isolate_git_environment();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        ::setenv("SHELL", "/bin/sh", 1);
        register_actions();
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.app().set_folder_prompt(std::make_shared<gui::FakeFolderPrompt>());
        ActiveLocalRepoStore::install(t);
        AuthStateStore::install(t);
        config::ConfigStore::set_clock_for_testing([this] { return ++now; });
    }
    ~PageTest() override { config::ConfigStore::set_clock_for_testing(nullptr); }

    // Opens the page on `repo` (none: on no repository).
    void open_page(const git_test::ScratchRepo* repo, gui::Size size = { 1200, 700 })
    {
        if (repo)
            config::ConfigStore::persist_recent_repository(repo->path());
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

    template<typename F> void on_page(F f)
    {
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) { f(p, cx); });
    }

    std::string text(std::string_view id)
    {
        auto found = window->find(id);
        return found ? found->text : "<missing " + std::string(id) + ">";
    }

    test_support::ScratchDir scratch;
    int64_t now = 1'000'000;
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<GitPage>> page;
};

} // namespace workspace::git_page::test
