// The Git page in its main states, light and dark, written to build/screenshots/git_page/
// for a person to look at: the empty state, a repository with changes and an open diff,
// and the terminal sidebar.

#include "pages/git_page/git_page_harness.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace workspace::git_page {
namespace {

class GitPageGallery : public GitPageTest { };

TEST_F(GitPageGallery, EmptyStateChangesAndTerminal)
{
    ::setenv("ENV", "", 1);
    open_page({ 1200, 720 });
    capture_light_and_dark("empty-state");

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
    click("git-empty-state-open-repository");
    click("git-file-row-1-2");
    ASSERT_EQ(state().selected_file(), "src/main.cpp");
    // Let the editor's debounced diff land.
    t.advance_clock(600ms);
    window->draw();
    capture_light_and_dark("changes");

    on_page([&](GitPage& p, auto& cx) { p.toggle_terminal_sidebar_visibility(window->window(), cx); });
    // Give the shell a moment to print its prompt.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(50ms);
        t.advance_clock(20ms);
    }
    window->draw();
    ASSERT_TRUE(window->find("git-terminal-panel"));
    capture_light_and_dark("terminal");
}

} // namespace
} // namespace workspace::git_page
