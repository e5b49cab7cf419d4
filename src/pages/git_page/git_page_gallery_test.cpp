// The Git page in its main states, light and dark, written to build/screenshots/git_page/
// for a person to look at: the empty state, a repository with changes and an open diff,
// and the terminal sidebar.

#include "pages/git_page/git_page.h"

#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/stores/active_local_repo_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace workspace::git_page {
namespace {

using namespace std::chrono_literals;

void capture(gui::test::TestApp& t, const gui::test::TestWindow& window, const std::string& name)
{
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", name));
}

TEST(GitPageGallery, EmptyStateChangesAndTerminal)
{
    git_test::isolate_git_environment();
    test_support::ScratchDir scratch;
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("ENV", "", 1);
    gui::test::TestApp t;
    register_actions();
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    auto prompt = std::make_shared<gui::FakeFolderPrompt>();
    t.app().set_folder_prompt(prompt);
    ActiveLocalRepoStore::install(t);

    std::optional<gui::Entity<GitPage>> page;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            if (!page)
                page = GitPage::create(window, app);
            return gui::view(*page);
        },
        { 1200, 720 });
    t.run_until_parked();
    window.draw();
    capture(t, window, "empty-state");

    git_test::ScratchRepo repo;
    repo.write("src/main.cpp", "#include <cstdio>\n\nint main()\n{\n    std::puts(\"hello\");\n    return 0;\n}\n");
    repo.write("docs/guide/getting-started.md", "# Getting started\n\nRun the build.\n");
    repo.write("old_name.txt", "renamed file\n");
    repo.write("obsolete.txt", "gone soon\n");
    repo.commit_all("base");
    repo.write("src/main.cpp",
        "#include <cstdio>\n\nint main(int argc, char** argv)\n{\n    std::puts(argc > 1 ? argv[1] : \"hello\");\n"
        "    return 0;\n}\n");
    repo.git({ "mv", "old_name.txt", "new_name.txt" });
    repo.remove("obsolete.txt");
    repo.write("docs/guide/getting-started.md", "# Getting started\n\nRun the build, then the tests.\n");
    repo.git({ "add", "docs" });
    repo.write("notes/todo.txt", "- write more tests\n");
    prompt->answer = repo.path();
    window.simulate_click("git-empty-state-open-repository");
    t.run_until_parked();
    window.draw();
    window.simulate_click("git-file-row-1-2");
    t.run_until_parked();
    window.draw();
    ASSERT_EQ(page->read(t).selected_file(), "src/main.cpp");
    // Let the editor's debounced diff land.
    t.advance_clock(600ms);
    window.draw();
    capture(t, window, "changes");

    page->update(t, [&](GitPage& p, auto& cx) { p.toggle_terminal_sidebar_visibility(window.window(), cx); });
    // Give the shell a moment to print its prompt.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        t.advance_clock(20ms);
    }
    window.draw();
    ASSERT_TRUE(window.find("git-terminal-panel"));
    capture(t, window, "terminal");
}

} // namespace
} // namespace workspace::git_page
