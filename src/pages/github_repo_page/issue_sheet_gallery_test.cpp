// Draws the issue sheet over the repository page, light and dark, to
// build/screenshots/github_repo_page/: an issue with its description, a code card and its
// comments, a comment being edited, the description editor with an error, and the delete
// confirmation.

#include <gtest/gtest.h>

#include "pages/github_repo_page/repo_page_test_fixture.h"

namespace workspace::github_repo_page {
namespace {

// SetUp shows issue 17 of acme/widgets as the page's target, which opens the sheet, so each test
// begins with a sheet on screen and drives it through element ids.
class IssueSheetGallery : public RepoPageTest {
protected:
    void SetUp() override
    {
        RepoPageTest::SetUp();
        open_page({ 1400, 860 });
        show("acme", "widgets", RepoIssueListTarget { 17, std::nullopt });
        // The page holds the sheet's view weakly, so a working upgrade shows that the sheet is
        // open. A failure here keeps the test body from running, and view() dereferences the same
        // reference without a test.
        ASSERT_TRUE(state().issue_sheet.upgrade());
    }

    const GithubIssueDetailsSheetView& view() { return state().issue_sheet.upgrade()->read(t); }

    void capture(const std::string& name) { capture_light_and_dark("github_repo_page", name); }
};

TEST_F(IssueSheetGallery, IssueWithDescriptionCodeCardAndComments)
{
    ASSERT_TRUE(view().issue);
    // The card is fetched apart from the issue, so this also makes sure its answer has arrived
    // before the picture is taken.
    EXPECT_EQ(view().code_reference_previews.size(), 1u);
    EXPECT_NE(text("issue-details-description-body").find("src/fetch.rs"), std::string::npos);
    capture("issue-sheet");
}

TEST_F(IssueSheetGallery, CommentBeingEdited)
{
    // The button is drawn only on the viewer's own comments, so 8101 has to be one of theirs.
    click("issue-sheet-comment-edit-8101");
    view().comment_edit_input->update(t, [](kit::InputState& s, auto& icx) {
        s.set_value("Reproduced with a local proxy returning 503 and 502.\n\nBoth retry without limit.", icx);
    });
    settle();
    EXPECT_TRUE(window->find("issue-sheet-comment-editor-8101"));
    capture("issue-sheet-comment-editing");
}

TEST_F(IssueSheetGallery, DescriptionEditorWithAnError)
{
    // The refusal must be in place before Save is clicked. The new text below matters too: Save
    // stays disabled while the description is unchanged.
    backend().respond("PATCH", "/github/repos/acme/widgets/issues/17", 403, R"({"error":"forbidden"})");
    click("issue-sheet-description-edit-17");
    view().description_input->update(t, [](kit::InputState& s, auto& icx) {
        s.set_value("When the upstream answers 503 the fetcher retries without limit.", icx);
    });
    click("issue-sheet-description-save-17");
    EXPECT_TRUE(window->find("issue-sheet-description-error"));
    capture("issue-sheet-description-error");
}

TEST_F(IssueSheetGallery, DeleteConfirmation)
{
    // The click only opens the dialog; the test never confirms, so it needs no answer for a
    // delete.
    click("issue-sheet-comment-delete-8101");
    EXPECT_TRUE(dialog_open());
    capture("issue-sheet-delete-confirmation");
}

} // namespace
} // namespace workspace::github_repo_page
