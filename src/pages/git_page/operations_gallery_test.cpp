// The commit composer in each of its modes and a merge stopped on conflicts, light and
// dark, written to build/screenshots/git_page/ for a person to look at.

#include "pages/git_page/git_page_harness.h"

namespace workspace::git_page {
namespace {

using git_test::ScratchRepo;

// Puts the page into one state after another and captures each in both themes. All the pictures
// come from one page, so every step has to leave it ready for the next repository.
class OperationsGallery : public GitPageTest {
protected:
    void capture(const std::string& name) { capture_light_and_dark(name); }
    void show(const ScratchRepo& repo)
    {
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) {
            p.set_selected_repo(repo.path(), cx);
            // Empties the message so that text from the previous repository does not appear in the
            // next picture.
            p.composer().set_message("", cx);
        });
        settle();
    }
};

TEST_F(OperationsGallery, ComposerModesAndAMergeInProgress)
{
    open_page({ 1200, 720 });

    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("src/app.cpp", "int main() { return 0; }\n");
    repo.write("README.md", "# App\n");
    repo.commit_all("Initial commit");
    repo.git({ "push", "-q", "-u", "origin", "main" });
    // Changed after the push, so the page has one modified and one untracked file to commit.
    repo.write("src/app.cpp", "int main() { return 1; }\n");
    repo.write("notes.txt", "todo\n");
    show(repo);
    state().composer().input().update(
        t, [](kit::InputState& input, auto& cx) { input.set_value("Return 1 from main\n\nExplains why.", cx); });
    settle();
    capture("composer-commit");
    window->simulate_click("commit-button-menu");
    settle();
    capture("composer-menu");
    // Closes the menu so that it does not cover the later pictures.
    window->simulate_keystrokes("escape");

    ScratchRepo fresh;
    fresh.add_bare_remote();
    fresh.write("a.txt", "a\n");
    fresh.commit_all("First commit");
    // This repository has a remote, but its branch was never pushed.
    show(fresh);
    capture("composer-publish-branch");

    fresh.git({ "checkout", "-q", "--detach" });
    // HEAD was detached by a git command outside the page, so the page is told to refresh.
    GitPageHandle::refresh_page(t);
    settle();
    capture("composer-detached-head");

    ScratchRepo merging;
    merging.write("c.txt", "base\n");
    merging.write("other.txt", "other\n");
    merging.commit_all("base");
    merging.commit_diverging("c.txt", "theirs\n", "ours\n", "feature");
    show(merging);
    page->update(t, [](GitPage& p, gui::Context<GitPage>& cx) {
        p.merge_branch_action({ "feature", false }, RevealConflict::First, {}, cx);
    });
    GitPageHandle::refresh_page(t);
    settle();
    // Moves the clock on and settles again, so that work timed within that span has run before the
    // capture.
    t.advance_clock(600ms);
    settle();
    // Stops the test rather than saving a picture that shows no merge.
    ASSERT_TRUE(state().status().merge_in_progress);
    capture("merge-in-progress");

    ScratchRepo rebasing;
    rebasing.write("c.txt", "base\n");
    rebasing.commit_all("base");
    rebasing.git({ "checkout", "-q", "-b", "feature" });
    rebasing.write("c.txt", "feature\n");
    rebasing.commit_all("Feature change");
    rebasing.git({ "checkout", "-q", "main" });
    rebasing.write("c.txt", "main\n");
    rebasing.commit_all("Main change");
    // Both branches changed c.txt from the same base, so the rebase started next from feature
    // stops on a conflict. Its result is dropped because that stop is wanted, and the check below
    // confirms it.
    rebasing.git({ "checkout", "-q", "feature" });
    (void)rebasing.git_result({ "rebase", "main" });
    show(rebasing);
    ASSERT_TRUE(state().status().rebase_in_progress);
    capture("composer-continue-rebase");
}

} // namespace
} // namespace workspace::git_page
