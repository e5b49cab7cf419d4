/*
 * Checks the wording of the questions asked before a branch delete, a stash drop or a merge abort,
 * and that the operation behind a question runs only through its confirm button. The text cases
 * compare whole Confirmation values; the dialog case opens a page on the GitPageTest fixture and
 * clicks by element id.
 */
#include "pages/git_page/confirmations.h"

#include "pages/git_page/git_page_harness.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

TEST(Confirmations, Texts)
{
    // The line break in the first branch name must vanish, so feature/a\nb is asked about as
    // feature/ab. An empty stash message leaves out the parentheses as well.
    struct Case {
        Confirmation got;
        Confirmation expected;
    } cases[] = {
        { delete_branch_confirmation({ "feature/a\nb", false }),
            { "Delete branch?", "Delete feature/ab? Commits only on this branch will be lost.", "Delete" } },
        { delete_branch_confirmation({ "origin/x", true }),
            { "Delete remote branch?", "Delete origin/x on its remote? Its commits may be lost for everyone.",
                "Delete" } },
        { drop_stash_confirmation(2, "WIP on main: abc fix"),
            { "Drop stash?", "Drop stash@{2} (WIP on main: abc fix)? Its changes will be lost.", "Drop" } },
        { drop_stash_confirmation(0, ""), { "Drop stash?", "Drop stash@{0}? Its changes will be lost.", "Drop" } },
        { abort_merge_confirmation(),
            { "Abort merge?", "Abort the merge and discard the changes it brought in?", "Abort merge" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.expected.message;
}

class ConfirmationsTest : public GitPageTest { };

TEST_F(ConfirmationsTest, OnlyConfirmingRunsTheOperation)
{
    open_page(nullptr);
    int runs = 0;
    auto ask = [&] {
        open_confirmation(*page, window->window(), t, abort_merge_confirmation(),
            [&](GitPage&, gui::Window&, gui::Context<GitPage>&) { ++runs; });
        settle();
    };
    // The same question is asked twice: cancelling must leave the count at 0, and confirming the
    // second dialog must bring it to exactly 1.
    ask();
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Abort merge?");
    EXPECT_EQ(text("git-confirmation-message"), "Abort the merge and discard the changes it brought in?");
    EXPECT_EQ(text("alert-dialog-cancel"), "Cancel");
    click("alert-dialog-cancel");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(runs, 0);
    ask();
    click("alert-dialog-ok");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace workspace::git_page
