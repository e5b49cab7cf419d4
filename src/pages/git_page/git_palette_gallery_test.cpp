// The Git page's palette and one of its confirmations, light and dark, written to
// build/screenshots/git_page/ for a person to look at.

#include "kit/theme.h"
#include "pages/git_page/git_page_harness.h"
#include "pages/git_page/git_palette.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

using namespace std::chrono_literals;
using Action = CommandPaletteAction;

class GitPaletteGallery : public GitPageTest {
protected:
    void capture(const std::string& name) { capture_light_and_dark(name); }
};

TEST_F(GitPaletteGallery, PaletteAndConfirmation)
{
    // The stash is made before the last two edits, so it takes only the README change. Made later
    // it would also sweep up the main.cpp edit, and the page would have fewer changes to show.
    git_test::ScratchRepo repo;
    repo.write("src/main.cpp", "int main() { return 0; }\n");
    repo.write("README.md", "# Project\n");
    repo.commit_all("base");
    repo.git({ "branch", "feature/login-form" });
    repo.git({ "branch", "fix/crash-on-start" });
    repo.write("README.md", "# Project\n\nStashed words.\n");
    repo.git({ "stash", "push", "-m", "half-done readme" });
    repo.write("src/main.cpp", "int main() { return 1; }\n");
    repo.write("notes.txt", "todo\n");
    open_page_on(repo);
    set_commit_message("Return an error code");

    GitPalette::open(false, window->window(), t);
    settle();
    t.advance_clock(100ms);
    window->draw();
    ASSERT_TRUE(dialog_open());
    capture("palette");

    // The first palette is closed and the page settled before the second opens, so the two
    // captures don't overlap. The `true` passed here opens the palette for the switch-branch
    // picture.
    kit::close_dialog(window->window(), t);
    settle();
    GitPalette::open(true, window->window(), t);
    settle();
    t.advance_clock(100ms);
    window->draw();
    capture("palette-switch-branch");

    kit::close_dialog(window->window(), t);
    settle();
    // Running the action only raises the question. Nothing confirms it here, so the picture shows
    // the dialog while the branch still exists.
    EXPECT_TRUE(run(Action::DeleteBranch { { "feature/login-form", false } }));
    ASSERT_TRUE(dialog_open());
    capture("confirmation-delete-branch");
}

} // namespace
} // namespace workspace::git_page
