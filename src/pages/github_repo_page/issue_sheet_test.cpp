// The issue sheet against the fake backend: opening it from a row and from an address,
// stale loads, link routing, authors and who may edit, adding, editing and deleting
// comments, the description, writes that outlive a load, code cards and resizing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "gui/executor.h"
#include "pages/github_repo_page/repo_page_test_fixture.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/navigation/github_navigation.h"

namespace workspace::github_repo_page {
namespace {

using ViewContext = GithubIssueDetailsSheetView::Context;
namespace world = test_support::world;

// Loading the issue and saving its description share this path and differ in method alone, GET and
// PATCH, so checks on it must name the method.
constexpr std::string_view kIssue17 = "/github/repos/acme/widgets/issues/17";
constexpr std::string_view kComments17 = "/github/repos/acme/widgets/issues/17/comments";

// The fixture opens a repository page on the fake backend and gives the tests short ways to reach
// the sheet's view, to type into its inputs and to look up what was sent. Most helpers settle
// before they return, so a test that wants to look at a request under way holds its answer and
// calls the view through `on_sheet`, which does not settle.
class IssueSheetTest : public RepoPageTest {
protected:
    void SetUp() override
    {
        RepoPageTest::SetUp();
        // The width of 1400 matters to the resize test, whose expected sheet width is 1400 less
        // the pointer's x.
        open_page({ 1400, 900 });
    }

    // The Issues tab of acme/widgets with issue #17's sheet open.
    void open_issue(std::uint64_t number = 17)
    {
        show("acme", "widgets", RepoIssueListTarget {});
        // The row is looked up by issue number, so the tests need not know the list's order. List
        // 0 goes with the Open tab used below, so a closed issue such as #12 has to be opened
        // through `show` with a target.
        const auto& rows = state().list_controls.issue_lists[0].read(t).delegate().visible_rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->issue->number == number)
                on_page([&](GithubRepoPage& page, auto& cx) { page.open_issue_row(RepoIssueStateTab::Open, i, cx); });
        settle();
        // The fatal assertion ends this helper and not the calling test; the number in the message
        // tells which call went wrong.
        ASSERT_TRUE(state().issue_sheet.upgrade()) << "no sheet for #" << number;
    }

    // The page's handle is upgraded afresh on each call, as a later sheet has a view of its own.
    // The sheet must be open; a test that expects it to be gone asks
    // `state().issue_sheet.upgrade()` itself.
    gui::Entity<GithubIssueDetailsSheetView> sheet() { return *state().issue_sheet.upgrade(); }
    const GithubIssueDetailsSheetView& view() { return sheet().read(t); }
    template<typename F> void on_sheet(F f)
    {
        sheet().update(t, [&](GithubIssueDetailsSheetView& v, ViewContext& cx) { f(v, cx); });
    }

    // An issue that is not loaded and one without comments both give an empty list. Where the
    // difference matters, a test also checks `view().issue`.
    std::vector<std::uint64_t> comment_ids()
    {
        std::vector<std::uint64_t> ids;
        if (view().issue)
            for (const auto& comment : view().issue->comments)
                ids.push_back(comment.id);
        return ids;
    }

    // Replaces the whole text rather than typing at the cursor, then settles so that the buttons
    // depending on it are drawn anew. The input has to exist already: the edit boxes are there
    // once their Edit button was pressed.
    void set_input(const std::optional<gui::Entity<kit::InputState>>& input, std::string_view text)
    {
        ASSERT_TRUE(input);
        input->update(t, [&](kit::InputState& s, auto& icx) { s.set_value(std::string(text), icx); });
        settle();
    }

    // An element that is not on screen counts as disabled too. So a false result proves that the
    // button is both shown and enabled, while a true one does not prove that it is shown.
    bool disabled(std::string_view id)
    {
        auto element = window->find(id);
        return !element || !element->enabled;
    }

    std::size_t count(std::string_view method, std::string_view path)
    {
        return std::ranges::count_if(
            backend().requests_to(std::string(path)), [&](const auto& r) { return r.method == method; });
    }

    std::string body_of(std::string_view method, std::string_view path)
    {
        for (const auto& request : backend().requests_to(std::string(path)))
            if (request.method == method)
                return request.body;
        return "<none>";
    }

    // Runs the UI thread's queued work, without waiting for the pools, until `held`'s
    // request arrived.
    bool answer_foreground_until(const test_support::HeldAnswer& held)
    {
        // At most 1000 rounds of 5 ms, so about five seconds, before a request that does not come
        // makes the caller's assertion fail instead of hanging the test.
        for (int i = 0; i < 1000 && !held.requested(); ++i) {
            gui::Dispatcher::current()->drain_foreground();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more after the loop, so a request that arrived during the last sleep still
        // counts.
        return held.requested();
    }

    // Returns what the view's link handler returned: true when the sheet dealt with the link,
    // false when it is left to the Markdown viewer.
    bool follow(std::string_view url, gui::Modifiers modifiers = {})
    {
        // The handler takes no modifiers as an argument, so Ctrl has to be pressed on the window
        // before the call.
        window->window().dispatch_modifiers_changed({ modifiers });
        bool handled = false;
        on_sheet([&](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            handled = v.handle_gfm_link(std::string(url), window->window(), cx);
        });
        // Lets go of the keys again, or a Ctrl from this call would still be held at the next
        // click or link.
        window->window().dispatch_modifiers_changed({ gui::Modifiers {} });
        settle();
        return handled;
    }
};

// ---- opening and loading ----

TEST_F(IssueSheetTest, OpensFromAConfirmedRowAndFromAnAddress)
{
    open_issue(17);
    EXPECT_EQ(text("sheet-title"), "Issue #17");
    EXPECT_EQ(text("issue-details-title"), "Fetcher retries forever on 503");
    EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8101, 8102 }));
    EXPECT_TRUE(window->find("github-repo-issue-sheet-content-17"));
    EXPECT_TRUE(window->find("github-repo-issue-sheet-resize-handle-17"));
    EXPECT_FALSE(view().target_comment_id) << "a row names no comment";
    click("sheet-close");
    EXPECT_FALSE(state().issue_sheet.upgrade()) << "closing drops the view";

    struct Case {
        const char* name;
        RepoIssueListTarget target;
        std::optional<std::uint64_t> opened;
        std::optional<std::uint64_t> comment;
    };
    const Case cases[] = {
        { "an issue with a comment", { 17, 8102 }, 17, 8102 },
        { "an issue without one", { 23, std::nullopt }, 23, std::nullopt },
        { "a closed issue, not among the open ones", { 12, std::nullopt }, 12, std::nullopt },
        { "a not-planned issue with a comment", { 9, 8102 }, 9, 8102 },
    };
    for (const Case& c : cases) {
        // The sheet of the round before is closed first, so that the view found below was opened
        // by this target and is not left over.
        kit::close_sheet(window->window(), t);
        settle();
        show("acme", "widgets", c.target);
        auto opened = state().issue_sheet.upgrade();
        ASSERT_EQ(opened.has_value(), c.opened.has_value()) << c.name;
        // The target must be marked as dealt with, so that it is not still waiting to be opened.
        EXPECT_TRUE(state().pending_issue_settled) << c.name;
        if (!c.opened)
            continue;
        EXPECT_EQ(opened->read(t).number, *c.opened) << c.name;
        EXPECT_EQ(opened->read(t).target_comment_id, c.comment) << c.name;
        // A target with a comment starts with 4 attempts to bring that comment into view; without
        // a comment there is nothing to reveal, and the count is 0.
        EXPECT_EQ(opened->read(t).target_comment_reveal_attempts, c.comment ? 4 : 0) << c.name;
    }
}

// Issue #17 with a thousand labels more than the example world gives it.
class ManyLabelsIssueSheetTest : public IssueSheetTest {
protected:
    void SetUp() override
    {
        // The larger world has to be in place before the base SetUp, which opens the page.
        backend({ .inflated = { .issue_labels = 1000 } });
        IssueSheetTest::SetUp();
    }
};

TEST_F(ManyLabelsIssueSheetTest, TheHeaderShowsAFewChipsAndCountsTheRest)
{
    // The issue's own two labels and the thousand added make 1002. Twenty chips are shown, which
    // leaves 982 to count.
    open_issue(17);
    // "bug", "network", l1 to l18, then a chip for the other 982.
    const std::string labels = text("issue-details-labels");
    EXPECT_NE(labels.find("bug network l1 l2 "), std::string::npos) << labels;
    EXPECT_NE(labels.find(" l18 +982"), std::string::npos) << labels;
    // The spaces on both sides make this look for the chip l19 itself, whatever other text happens
    // to contain those characters.
    EXPECT_EQ(labels.find(" l19 "), std::string::npos) << labels;
    EXPECT_EQ(text("issue-details-labels-more"), "+982");
    capture_light_and_dark("github_repo_page", "issue-sheet-many-labels");
}

TEST_F(IssueSheetTest, TheWrappedTitleShowsAsMuchOfAHugeTitleAsATitleCanHold)
{
    // Starts from the example world's own answer, so the title is the one thing that differs from
    // a usual load.
    auto details = nlohmann::json::parse(world::answer("GET", kIssue17).body);
    std::string title;
    // The phrase is 31 bytes long, so the loop stops at 10000011 bytes after 322581 rounds.
    while (title.size() < 10'000'000)
        title += "Fetcher retries forever on 503 ";
    details["issue"]["title"] = std::move(title);
    backend().respond("GET", std::string(kIssue17), 200, details.dump());
    open_issue(17);
    const std::string shown = text("issue-details-title");
    // The limit is in bytes and includes the ellipsis, which takes three of them in UTF-8.
    EXPECT_LE(shown.size(), github_shared::kShownTitleMaxBytes);
    EXPECT_TRUE(shown.starts_with("Fetcher retries forever on 503 Fetcher")) << shown.substr(0, 40);
    EXPECT_TRUE(shown.ends_with("\u2026"));
}

// Two loads overlap: #17 is asked for and held, #23 is started in the same view, and then #17 is
// answered. The view must go on showing #23.
TEST_F(IssueSheetTest, ALateAnswerOfAnEarlierLoadIsDropped)
{
    show("acme", "widgets", RepoIssueListTarget {});
    // The hold is placed before the row is opened; placed later, it could miss the request.
    auto held = backend().hold("GET", std::string(kIssue17));
    on_page([](GithubRepoPage& page, auto& cx) { page.open_issue_row(RepoIssueStateTab::Open, 1, cx); });
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(view().loading);
    // Called on the view directly, because the second load must start while the first is still
    // unanswered.
    on_sheet([](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.load_issue("acme", "widgets", 23, cx); });
    held.release();
    // By now both answers have been handled, so the checks below see the final state and not one
    // that #17's answer could still change.
    settle();
    EXPECT_EQ(view().number, 23u);
    EXPECT_FALSE(view().loading);
    EXPECT_EQ(text("issue-details-title"), "Document proxy configuration") << "#17's answer came too late";
    EXPECT_EQ(text("sheet-title"), "Issue #23") << "the title follows the issue shown";
}

TEST_F(IssueSheetTest, AFailedLoadShowsWhy)
{
    struct Case {
        int status;
        std::string body;
        std::string shown;
    };
    // The 401 has a message of its own, which tells the user what to do; the 500 stands for the
    // general form with the bare status.
    const Case cases[] = {
        { 401, R"({"error":"unauthorized"})", "Authentication required. Please sign in again." },
        { 500, R"({"error":"boom"})", "unexpected status: 500" },
    };
    for (const Case& c : cases) {
        // The canned answer is set before the issue is opened, as the load starts with the
        // opening.
        backend().respond("GET", std::string(kIssue17), c.status, c.body);
        open_issue(17);
        EXPECT_FALSE(view().issue) << c.status;
        EXPECT_NE(text("issue-details-error").find(c.shown), std::string::npos) << text("issue-details-error");
    }
}

// ---- links ----

TEST_F(IssueSheetTest, LinksSwitchTheSheetCloseItOrLeaveItToTheViewer)
{
    // Holds what the pull request page was asked to show. The handle below records the number and
    // the way back instead of opening that page.
    std::vector<std::pair<std::uint64_t, GithubPrBackTarget>> pull_requests;
    t.app().set_global(GithubPrDetailsPageHandle {
        .show_fn = [&](const std::string&, const std::string&, std::uint64_t number, const GithubPrBackTarget& back,
                       const GithubPrOpenTarget&, gui::App&) { pull_requests.emplace_back(number, back); } });

    open_issue(17);
    // Forgets the load made by opening the issue, so the count of GETs after the first link starts
    // at zero.
    backend().clear_requests();
    // A link to a comment of the shown issue moves the target and leaves the loaded issue alone.
    EXPECT_TRUE(follow("https://github.com/acme/widgets/issues/17#issuecomment-8102"));
    EXPECT_EQ(view().target_comment_id, 8102u);
    EXPECT_EQ(count("GET", kIssue17), 0u) << "the shown issue is not loaded again";

    EXPECT_FALSE(follow("https://github.com/acme/widgets/issues/23", { .control = true })) << "Ctrl: the browser";
    EXPECT_EQ(view().number, 17u);

    EXPECT_TRUE(follow("https://github.com/acme/widgets/issues/23"));
    EXPECT_EQ(view().number, 23u);
    EXPECT_EQ(text("issue-details-title"), "Document proxy configuration");
    EXPECT_EQ(text("sheet-title"), "Issue #23");

    // An outside link returns false and must also leave the sheet open, as the user is still
    // reading it.
    EXPECT_FALSE(follow("https://example.com/docs"));
    EXPECT_TRUE(kit::has_active_sheet(window->window(), t));

    // A pull request leaves the sheet: it closes, and the page that opens gets this repository as
    // its way back.
    EXPECT_TRUE(follow("https://github.com/acme/widgets/pull/42"));
    EXPECT_FALSE(kit::has_active_sheet(window->window(), t));
    ASSERT_EQ(pull_requests.size(), 1u);
    EXPECT_EQ(pull_requests[0].first, 42u);
    EXPECT_EQ(pull_requests[0].second, (GithubPrBackRepo { "acme", "widgets" })) << "back to this repository";

    // Another repository's issue: its page, with the issue's sheet open on it.
    open_issue(17);
    EXPECT_TRUE(follow("https://github.com/acme/gadgets/issues/1"));
    EXPECT_EQ(state().repo, "gadgets");
    EXPECT_EQ(state().active_tab, kIssuesTab);
    ASSERT_TRUE(kit::has_active_sheet(window->window(), t));
    // Read from the page's state again, because the sheet now belongs to the page of gadgets. The
    // local name hides the fixture's helper for the rest of the test.
    auto sheet = state().issue_sheet.upgrade();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->read(t).repo, "gadgets");
    EXPECT_EQ(sheet->read(t).number, 1u);
}

TEST_F(IssueSheetTest, EscapeStillClosesTheSheetAfterALinkReplacedWhatHadTheKeyboard)
{
    open_issue(17);
    // Puts the keyboard in the composer. The link then leads to an issue that fails to load, which
    // takes the composer away while it has the focus. Escape must still reach the sheet after
    // that.
    click("issue-sheet-comment-input");
    EXPECT_TRUE(follow("https://github.com/acme/widgets/issues/31"));
    EXPECT_TRUE(window->find("issue-details-error")) << "#31 is not in the world: the input is gone";
    window->simulate_keystrokes("escape");
    settle();
    EXPECT_FALSE(kit::has_active_sheet(window->window(), t));
}

// ---- authors and who may edit ----

TEST_F(IssueSheetTest, EditButtonsFollowTheAccountsGithubLogin)
{
    struct Case {
        const char* name;
        AuthState auth;
        bool editable;
    };
    // Two accounts tell login and display name apart: the first has the author's login, the second
    // just a name that equals it once trimmed.
    workspace::User with_login;
    with_login.github_login = std::string(world::kLogin);
    workspace::User by_name_only; // a display name equal to the author's login grants nothing
    by_name_only.name = "  mira-dev ";
    const Case cases[] = {
        { "signed in as the author", AuthAuthenticated { with_login }, true },
        { "no GitHub login", AuthAuthenticated { by_name_only }, false },
        { "signed out", AuthUnauthenticated {}, false },
    };
    for (const Case& c : cases) {
        // The account is set before the sheet is opened, so each round looks at a sheet drawn for
        // that account.
        AuthStateStore::set(t, c.auth);
        open_issue(17);
        EXPECT_EQ(bool(window->find("issue-sheet-comment-edit-8101")), c.editable) << c.name;
        EXPECT_EQ(bool(window->find("issue-sheet-comment-delete-8101")), c.editable) << c.name;
        // Comment 8102 has another author, so its button stays away in all three cases, the
        // signed-in author's included.
        EXPECT_FALSE(window->find("issue-sheet-comment-edit-8102")) << c.name << ": another user's comment";
    }
}

// ---- adding, editing, deleting ----

TEST_F(IssueSheetTest, AddingSendsTheTrimmedTextAndRefusesBlanks)
{
    open_issue(17);
    // The submit method is called as well as the button checked, since it must refuse a blank text
    // by itself and not rely on the button being disabled.
    for (std::string_view blank : { "", "   \n\t " }) {
        set_input(view().comment_input, blank);
        EXPECT_TRUE(disabled("issue-sheet-comment-create")) << "blank: '" << blank << "'";
        on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            v.submit_issue_comment_create(window->window(), cx);
        });
    }
    EXPECT_EQ(count("POST", kComments17), 0u);

    // The white space at both ends is cut and the rest is sent as typed. The new comment gets id
    // 8103 from the backend and joins the list without another load of the issue being asked for
    // here.
    set_input(view().comment_input, "\n\n  Still happens on 0.9.  \n");
    EXPECT_FALSE(disabled("issue-sheet-comment-create"));
    click("issue-sheet-comment-create");
    EXPECT_EQ(body_of("POST", kComments17), R"({"body":"Still happens on 0.9."})");
    EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8101, 8102, 8103 })) << "shown at the end";
    // The composer is emptied after success, so the same text is not sent twice by another press.
    EXPECT_EQ(view().comment_input->read(t).value(), "");
    EXPECT_FALSE(view().comment_mutation_in_flight);
}

TEST_F(IssueSheetTest, EditingSendsOnlyARealChange)
{
    struct Case {
        const char* name;
        std::string typed;
        bool save_enabled;
        std::optional<std::string> sent;
    };
    // The first three texts must send nothing: two equal the old body once trimmed, and the third
    // is blank. The changed case has to stay last, because the check after the loop reads the view
    // it leaves behind.
    const Case cases[] = {
        { "unchanged", "Reproduced with a local proxy returning 503.", false, std::nullopt },
        { "only white space around", "\n  Reproduced with a local proxy returning 503. \n", false, std::nullopt },
        { "emptied: never a delete", "   ", false, std::nullopt },
        { "changed", "  Reproduced with a proxy returning 503 and 502. ", true,
            R"({"body":"Reproduced with a proxy returning 503 and 502."})" },
    };
    for (const Case& c : cases) {
        open_issue(17);
        // Drops the requests of the opening, so that the check for "nothing sent" can ask for an
        // empty list.
        backend().clear_requests();
        click("issue-sheet-comment-edit-8101");
        ASSERT_EQ(view().editing_comment_id, 8101u) << c.name;
        EXPECT_TRUE(disabled("issue-sheet-comment-edit-8101")) << c.name << ": edit disabled while editing";
        EXPECT_TRUE(window->find("issue-sheet-comment-delete-8101")) << c.name << ": delete stays";
        set_input(view().comment_edit_input, c.typed);
        EXPECT_EQ(!disabled("issue-sheet-comment-edit-save-8101"), c.save_enabled) << c.name;
        // Goes past the Save button, which is disabled in three of the cases. With nothing to
        // send, submitting just closes the editor.
        on_sheet([](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.submit_issue_comment_edit(cx); });
        settle();
        EXPECT_FALSE(view().editing_comment_id) << c.name << ": the editor closed";
        EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8101, 8102 })) << c.name;
        if (c.sent)
            EXPECT_EQ(body_of("PATCH", "/github/repos/acme/widgets/issues/17/comments/8101"), *c.sent) << c.name;
        else
            EXPECT_EQ(backend().requests().size(), 0u) << c.name << ": nothing sent";
    }
    // The new time comes from the backend's answer, which shows that the stored comment is the one
    // returned and not the old one with its text changed.
    EXPECT_EQ(view().issue->comments[0].updated_at, "2025-03-05T17:40:00Z") << "the answer replaced it in place";
}

TEST_F(IssueSheetTest, CtrlEnterSendsWhatEachBoxsButtonSendsAndNothingWhileItIsDisabled)
{
    using Input = std::optional<gui::Entity<kit::InputState>>;
    struct Case {
        const char* name;
        const char* open; // the button that opens the box, if any
        // A pointer to the member rather than to an input, as each round opens a sheet with inputs
        // of its own.
        Input GithubIssueDetailsSheetView::*input;
        std::optional<std::string_view> idle; // typed for the button to be disabled; none: as it opened
        std::string method;
        std::string path;
    };
    // The description has no idle text: a blank would be a real change there, as it clears the
    // description. Its button is disabled with the text it opened with.
    const Case cases[] = {
        { "the composer", nullptr, &GithubIssueDetailsSheetView::comment_input, " \n ", "POST",
            std::string(kComments17) },
        { "a comment's edit", "issue-sheet-comment-edit-8101", &GithubIssueDetailsSheetView::comment_edit_input, "  ",
            "PATCH", "/github/repos/acme/widgets/issues/17/comments/8101" },
        { "the description's edit", "issue-sheet-description-edit-17", &GithubIssueDetailsSheetView::description_input,
            std::nullopt, "PATCH", std::string(kIssue17) },
    };
    for (const Case& c : cases) {
        open_issue(17);
        if (c.open)
            click(c.open);
        // Taken after the click, because that is what creates an edit box's input.
        const Input& input = view().*c.input;
        ASSERT_TRUE(input) << c.name;
        // The key press goes to whatever has the focus, so the box under test is given it
        // explicitly.
        input->read(t).focus(window->window());
        if (c.idle)
            set_input(input, *c.idle);
        backend().clear_requests();
        press("ctrl-enter");
        EXPECT_EQ(count(c.method, c.path), 0u) << c.name << ": nothing to send";
        set_input(input, "Sent with Ctrl+Enter");
        press("ctrl-enter");
        // The count is exactly one over both presses, so the first one did not send anything late
        // either.
        EXPECT_EQ(count(c.method, c.path), 1u) << c.name;
        // Reads the field out of the parsed JSON, so the check does not depend on what else the
        // request holds. A missing field gives an empty text and fails.
        EXPECT_EQ(nlohmann::json::parse(body_of(c.method, c.path)).value("body", ""), "Sent with Ctrl+Enter") << c.name;
    }
}

TEST_F(IssueSheetTest, TabGoesFromTheComposerToItsButtonAndEnterPressesIt)
{
    open_issue(17);
    view().comment_input->read(t).focus(window->window());
    set_input(view().comment_input, "Sent from the button");
    press("tab");
    // Fatal, because the Enter that follows presses whatever has the focus, and a wrong target
    // would make the later failure hard to read.
    ASSERT_EQ(focused(), "issue-sheet-comment-create");
    press("enter");
    EXPECT_EQ(body_of("POST", kComments17), R"({"body":"Sent from the button"})");
}

TEST_F(IssueSheetTest, AFailedEditKeepsTheEditorAndItsText)
{
    open_issue(17);
    // Replaces the backend's usual answer to the edit, so the request is really sent and then
    // refused.
    backend().respond("PATCH", "/github/repos/acme/widgets/issues/17/comments/8101", 422, R"({"error":"Too long"})");
    click("issue-sheet-comment-edit-8101");
    set_input(view().comment_edit_input, "Another text");
    click("issue-sheet-comment-edit-save-8101");
    // The editor and its text must survive the refusal, or the user would have to write the change
    // again. Cancel is then the way out without saving.
    EXPECT_EQ(view().editing_comment_id, 8101u);
    EXPECT_EQ(view().comment_edit_input->read(t).value(), "Another text");
    EXPECT_NE(text("issue-sheet-comment-edit-error").find("422"), std::string::npos);
    click("issue-sheet-comment-edit-cancel-8101");
    EXPECT_FALSE(view().editing_comment_id);
}

TEST_F(IssueSheetTest, DeletingAsksFirstAndAFailurePutsTheCommentBack)
{
    open_issue(17);
    click("issue-sheet-comment-delete-8101");
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Delete comment?");
    EXPECT_EQ(text("alert-dialog-ok"), "Delete");
    EXPECT_EQ(text("alert-dialog-cancel"), "Cancel");
    // Cancel must change neither the list nor the backend, hence both checks below.
    answer("alert-dialog-cancel");
    EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8101, 8102 }));
    EXPECT_EQ(count("DELETE", "/github/repos/acme/widgets/issues/17/comments/8101"), 0u);

    // `meanwhile` runs between the removal on screen and the backend's refusal, and `after` is the
    // list expected once the comment has been put back.
    struct Case {
        const char* name;
        std::function<void(GithubIssueDetailsSheetView&)> meanwhile;
        std::vector<std::uint64_t> after;
    };
    // Comment 8101 was at index 0. In the first case it goes back in front of 8102. In the second
    // the list has been emptied by then, so it becomes the sole entry; for a longer list the index
    // has to be kept within the list's size in the same way.
    const Case cases[] = {
        { "at its index", [](GithubIssueDetailsSheetView&) {}, { 8101, 8102 } },
        { "at the end of a shorter list", [](GithubIssueDetailsSheetView& v) { v.issue->comments.clear(); }, { 8101 } },
    };
    for (const Case& c : cases) {
        open_issue(17);
        auto held = backend().hold("DELETE", "/github/repos/acme/widgets/issues/17/comments/8101");
        // Starts the delete directly, as the dialog was covered above.
        on_sheet([](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.submit_issue_comment_delete(8101, cx); });
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        // The comment leaves the list while the backend still holds its answer, so the removal
        // does not wait for success.
        EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8102 })) << c.name << ": gone at once";
        on_sheet([&](GithubIssueDetailsSheetView& v, ViewContext&) { c.meanwhile(v); });
        held.release({ .status = 500, .body = R"({"error":"boom"})" });
        settle();
        EXPECT_EQ(comment_ids(), c.after) << c.name;
        EXPECT_FALSE(view().comment_mutation_in_flight) << c.name;
        EXPECT_NE(text("issue-sheet-comment-error").find("500"), std::string::npos) << c.name;
    }

    // Now with the comment's editor open, and with the backend accepting the delete. The editor
    // has to go with its comment, or it would go on editing an id that the list no longer has.
    open_issue(17);
    click("issue-sheet-comment-edit-8101");
    click("issue-sheet-comment-delete-8101");
    answer("alert-dialog-ok");
    EXPECT_EQ(comment_ids(), (std::vector<std::uint64_t> { 8102 }));
    EXPECT_FALSE(view().editing_comment_id) << "deleting the comment being edited closes its editor";
}

TEST_F(IssueSheetTest, SavingAnEmptiedDescriptionClearsIt)
{
    open_issue(17);
    // One link to begin with, so that the empty list checked after the save shows a change.
    EXPECT_EQ(view().description_references.size(), 1u);
    click("issue-sheet-description-edit-17");
    ASSERT_TRUE(view().description_editing);
    EXPECT_TRUE(disabled("issue-sheet-description-edit-17")) << "while the editor is open";
    // The starting text with white space around it is no change, as the comparison is made on the
    // trimmed text.
    set_input(view().description_input, "  " + *view().issue->body + "\n ");
    EXPECT_TRUE(disabled("issue-sheet-description-save-17")) << "back to its starting text";
    // Unlike a comment, a description may be emptied: the blank text enables Save and is sent as
    // an empty string.
    set_input(view().description_input, " \n ");
    EXPECT_FALSE(disabled("issue-sheet-description-save-17"));
    click("issue-sheet-description-save-17");
    EXPECT_EQ(body_of("PATCH", kIssue17), R"({"body":""})");
    EXPECT_FALSE(view().description_editing);
    EXPECT_EQ(view().issue->body, "");
    EXPECT_EQ(view().issue->updated_at, "2025-03-05T17:30:00Z");
    // The references are worked out again from the new body. The blank one is replaced by the
    // placeholder text, which has no links.
    EXPECT_TRUE(view().description_references.empty());
    EXPECT_NE(text("issue-details-description-body").find("No description provided."), std::string::npos);
}

TEST_F(IssueSheetTest, ADescriptionFailureShowsInItsEditor)
{
    open_issue(17);
    // The refusal is shown beside the box, and the editor stays open so that the new text is not
    // lost.
    backend().respond("PATCH", std::string(kIssue17), 403, R"({"error":"forbidden"})");
    click("issue-sheet-description-edit-17");
    set_input(view().description_input, "New text");
    click("issue-sheet-description-save-17");
    EXPECT_TRUE(view().description_editing);
    EXPECT_NE(text("issue-sheet-description-error").find("403"), std::string::npos);
}

// Edit opens its box in the card; the card's buttons keep their places, so that a second
// click lands where the first did.
TEST_F(IssueSheetTest, EditMovesNoButtonOfTheCard)
{
    open_issue(17);
    const std::string buttons[] = { "issue-sheet-comment-edit-8101", "issue-sheet-comment-delete-8101" };
    // The bounds are taken before the editor opens and compared exactly afterwards; a shift of
    // either button fails the test.
    std::map<std::string, gui::Bounds> before;
    for (const auto& id : buttons) {
        auto found = window->find(id);
        ASSERT_TRUE(found) << id;
        before[id] = found->bounds;
    }
    click("issue-sheet-comment-edit-8101");
    ASSERT_EQ(view().editing_comment_id, 8101u);
    for (const auto& [id, bounds] : before) {
        // Looked up again, since the card was drawn anew with the box in it. The check for
        // presence comes first because a button that went away has no bounds to compare.
        auto found = window->find(id);
        ASSERT_TRUE(found) << id << " went away";
        EXPECT_EQ(found->bounds, bounds) << id << " moved";
    }
    EXPECT_TRUE(disabled("issue-sheet-comment-edit-8101")) << "a second press would start over";
}

TEST_F(IssueSheetTest, WhileAWriteRunsNoOtherStarts)
{
    using Flag = bool GithubIssueDetailsSheetView::*;
    // Each flag is set alone in a freshly opened sheet, so a guard that forgets one of the three
    // shows up.
    for (Flag flag : { &GithubIssueDetailsSheetView::comment_mutation_in_flight,
             &GithubIssueDetailsSheetView::comment_edit_in_flight,
             &GithubIssueDetailsSheetView::description_save_in_flight }) {
        open_issue(17);
        // With a text in the composer, its button would be enabled. So if it is disabled below,
        // the flag is the cause and not an empty box.
        set_input(view().comment_input, "New");
        // The flag is set by hand, without a request, so nothing clears it during the round.
        // `notify` is needed as well, since writing the field does not by itself have the view
        // drawn again.
        on_sheet([&](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            v.*flag = true;
            cx.notify();
        });
        settle();
        EXPECT_TRUE(disabled("issue-sheet-comment-delete-8101"));
        EXPECT_TRUE(disabled("issue-sheet-comment-edit-8101"));
        EXPECT_TRUE(disabled("issue-sheet-description-edit-17"));
        EXPECT_TRUE(disabled("issue-sheet-comment-create"));
        backend().clear_requests();
        // Calls what the buttons would call, to show that the methods refuse by themselves.
        // Confirming and submitting a delete are tried separately: the first must open no dialog
        // and the second must send nothing.
        on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            v.start_issue_description_edit(window->window(), cx);
            v.start_issue_comment_edit(8101, window->window(), cx);
            v.confirm_issue_comment_delete(8102, window->window(), cx);
            v.submit_issue_comment_delete(8102, cx);
            v.submit_issue_comment_create(window->window(), cx);
        });
        settle();
        EXPECT_FALSE(view().description_editing);
        EXPECT_FALSE(view().editing_comment_id);
        EXPECT_FALSE(dialog_open());
        // A delete removes its comment from the list at once, so two remaining comments show that
        // none was begun.
        EXPECT_EQ(comment_ids().size(), 2u);
        EXPECT_EQ(backend().requests().size(), 0u);
    }
}

TEST_F(IssueSheetTest, EachWriteClearsItsFlagWhenItsAnswerArrives)
{
    // `prepare` brings the view to the point where `submit` has something to send. The two are
    // separate because the hold has to be placed between them.
    struct Case {
        const char* name;
        std::string method, path;
        std::function<void()> prepare; // may settle
        std::function<void(GithubIssueDetailsSheetView&, ViewContext&)> submit;
    };
    const Case cases[] = {
        { "a comment being added", "POST", std::string(kComments17), [this] { set_input(view().comment_input, "New"); },
            [this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
                v.submit_issue_comment_create(window->window(), cx);
            } },
        { "a comment being saved", "PATCH", "/github/repos/acme/widgets/issues/17/comments/8101",
            [this] {
                click("issue-sheet-comment-edit-8101");
                set_input(view().comment_edit_input, "Changed");
            },
            [](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.submit_issue_comment_edit(cx); } },
        { "a comment being deleted", "DELETE", "/github/repos/acme/widgets/issues/17/comments/8102", [] {},
            [](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.submit_issue_comment_delete(8102, cx); } },
        { "the description being saved", "PATCH", std::string(kIssue17),
            [this] {
                click("issue-sheet-description-edit-17");
                set_input(view().description_input, "Changed");
            },
            [](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.submit_issue_description_edit(cx); } },
    };
    for (const Case& c : cases) {
        open_issue(17);
        // Runs before the hold, as it may settle, and settling has to be over before an answer is
        // kept back.
        c.prepare();
        auto held = backend().hold(c.method, c.path);
        on_sheet(c.submit);
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        // Checked while the answer is held, so it shows that the write did set its flag; otherwise
        // the check after the release would pass for a flag that was not set.
        EXPECT_TRUE(view().busy()) << c.name;
        // Released without an answer of its own, so the example world replies as usual.
        held.release();
        settle();
        EXPECT_FALSE(view().busy()) << c.name;
        EXPECT_EQ(count(c.method, c.path), 1u) << c.name;
    }
}

TEST_F(IssueSheetTest, AWriteOutlivesALinkToAnotherIssue)
{
    // Both outcomes are tried while the sheet shows another issue: a success has nothing to add on
    // screen, and a failure must be told in a notification.
    struct Case {
        const char* name;
        std::optional<test_support::CannedResponse> answer; // none: the world's
        std::string notification;
    };
    const Case cases[] = {
        { "success", std::nullopt, "" },
        { "failure", test_support::CannedResponse { .status = 500, .body = R"({"error":"boom"})" },
            "Adding a comment on issue #17 failed: unexpected status: 500" },
    };
    for (const Case& c : cases) {
        open_issue(17);
        backend().clear_requests();
        set_input(view().comment_input, "Posted before leaving");
        // Kept back so that the link below is followed while the comment is still on its way.
        auto held = backend().hold("POST", std::string(kComments17));
        on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            v.submit_issue_comment_create(window->window(), cx);
        });
        ASSERT_TRUE(held.wait_until_requested()) << c.name;
        on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
            EXPECT_TRUE(v.handle_gfm_link("https://github.com/acme/widgets/issues/23", window->window(), cx));
        });
        // Loading #23 must leave the flag set, since the POST is still running and its answer is
        // what clears it.
        EXPECT_TRUE(view().comment_mutation_in_flight) << c.name << ": the load did not drop the write";
        if (c.answer)
            held.release(*c.answer);
        else
            held.release();
        settle();
        EXPECT_FALSE(view().busy()) << c.name << ": no flag stays set";
        EXPECT_EQ(view().number, 23u) << c.name;
        // The answer carries a comment of #17, and it must be dropped instead of being added to
        // the list now shown. The test for a loaded issue keeps an empty view from passing.
        EXPECT_TRUE(view().issue && view().issue->comments.empty()) << c.name << ": #17's comment not on #23";
        // The error is not put in the sheet either, where it would seem to concern #23. The
        // notification names #17 instead.
        EXPECT_FALSE(view().comment_action_error) << c.name;
        EXPECT_EQ(count("POST", kComments17), 1u) << c.name;
        if (c.notification.empty())
            EXPECT_FALSE(notification()) << c.name;
        else
            EXPECT_NE(last_notification().find(c.notification), std::string::npos) << last_notification();
    }
}

TEST_F(IssueSheetTest, AWriteThatFailsAfterTheSheetClosedStillSaysSo)
{
    open_issue(17);
    set_input(view().comment_input, "Posted, then the sheet closed");
    auto held = backend().hold("POST", std::string(kComments17));
    on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
        v.submit_issue_comment_create(window->window(), cx);
    });
    ASSERT_TRUE(held.wait_until_requested());
    // Closed while the POST is held, so the failure arrives when there is no sheet left to show it
    // in.
    kit::close_sheet(window->window(), t);
    held.release({ .status = 500, .body = R"({"error":"boom"})" });
    settle();
    // The pending write must not keep the view alive, yet its failure still has to reach the user
    // through a notification.
    EXPECT_FALSE(state().issue_sheet.upgrade());
    EXPECT_NE(last_notification().find("Adding a comment on issue #17 failed"), std::string::npos)
        << last_notification();
}

// ---- a long conversation ----

TEST_F(IssueSheetTest, ALongConversationIsCrossedByTheKeysAndKeepsItsEndInView)
{
    std::string comments;
    // Every fourth comment gets a second paragraph, so the bodies differ in height and a scroll
    // position cannot be had by multiplying one height. The \n inside the raw string reaches the
    // backend as a JSON escape, not as a line break.
    for (int i = 1; i <= 400; ++i)
        comments += std::string(i > 1 ? "," : "") + R"({"id": )" + std::to_string(i) + R"(, "body": "Comment )"
            + std::to_string(i) + (i % 4 == 0 ? R"(\n\nWith a second paragraph.)" : "")
            + R"(", "created_at": "2025-02-12T09:00:00Z", "updated_at": "2025-02-12T09:00:00Z",
               "user": {"login": "jonas-k"}})";
    // The answer is written out in full, as the example issue has two comments and this one needs
    // 400.
    backend().respond("GET", std::string(kIssue17), 200,
        R"({"issue": {"id": 2000017, "number": 17, "title": "Fetcher retries forever on 503", "body": "Long.",
        "state": "open", "state_reason": null, "created_at": "2025-02-11T15:30:00Z",
        "updated_at": "2025-03-04T18:00:00Z", "closed_at": null, "labels": [], "user": null,
        "repository": {"owner": "acme", "repo": "widgets"}, "comments": [)"
            + comments + "]}}");
    open_issue(17);
    ASSERT_EQ(comment_ids().size(), 400u);
    // True when some part of the element lies between the top and bottom of the scroll area; an
    // element that only touches an edge does not count. The area's bounds are read on each call,
    // so they fit the current layout.
    auto in_view = [&](std::string_view id) {
        auto found = window->find(id);
        const gui::Bounds view = window->find("github-issue-details-sheet-scroll")->bounds;
        return found && found->bounds.bottom() > view.top() && found->bounds.top() < view.bottom();
    };
    ASSERT_TRUE(window->find("scroll-column-scrollbar")) << "the sheet has a scroll bar";

    // A press in the sheet gives it the keyboard.
    window->simulate_click("issue-details-title");
    settle();
    // From here a single key has to cross the whole column, whatever the heights of the comments
    // between.
    window->simulate_keystrokes("end");
    settle();
    EXPECT_TRUE(in_view("github-issue-comment-body-400")) << "End: the last comment";
    // The composer comes after the last comment, so the end of the column must show both.
    EXPECT_TRUE(in_view("issue-sheet-comment-create"));

    // Sent while the column is at its end. The new comment makes it longer, and the view has to
    // follow, or the comment just written would lie below the edge.
    set_input(view().comment_input, "Written at the end");
    on_sheet([this](GithubIssueDetailsSheetView& v, ViewContext& cx) {
        v.submit_issue_comment_create(window->window(), cx);
    });
    settle();
    settle();
    ASSERT_EQ(comment_ids().size(), 401u);
    // The id is read from the list, as it is the backend that assigns it.
    EXPECT_TRUE(in_view("github-issue-comment-body-" + std::to_string(comment_ids().back()))) << "the new one shows";
    EXPECT_TRUE(in_view("issue-sheet-comment-create"));

    window->simulate_keystrokes("home");
    settle();
    EXPECT_TRUE(in_view("issue-details-title")) << "Home: the top";
}

// ---- code cards ----

TEST(IssueSheetCodeCards, CutFromTheFile)
{
    std::string file;
    for (int i = 1; i <= 15; ++i)
        file += "line " + std::to_string(i) + "\n";
    // Without the last line break the file has exactly 15 lines, and no empty sixteenth to argue
    // about.
    file.pop_back();
    struct Case {
        std::uint64_t start, end;
        std::optional<std::pair<std::uint64_t, std::size_t>> card; // end line, lines
    };
    // Lines are counted from 1 and the range includes both ends. 10 to 20 is cut at the file's
    // end, to 15, which leaves 6 lines. 16 to 18 begins past the end and 0 to 4 before the first
    // line, so neither gives a card.
    const Case cases[] = {
        { 10, 20, std::pair<std::uint64_t, std::size_t> { 15, 6 } },
        { 3, 3, std::pair<std::uint64_t, std::size_t> { 3, 1 } },
        { 16, 18, std::nullopt },
        { 0, 4, std::nullopt },
    };
    for (const Case& c : cases) {
        CodeReference reference { .url = "u",
            .owner = "acme",
            .repository = "widgets",
            .git_ref = "main",
            .path = "src/a.rs",
            .start_line = c.start,
            .end_line = c.end };
        auto card = github_shared::github_code_reference_preview_from_content(reference, file);
        ASSERT_EQ(card.has_value(), c.card.has_value()) << c.start << "-" << c.end;
        if (!card)
            continue;
        EXPECT_EQ(card->end_line, c.card->first);
        EXPECT_EQ(card->lines.size(), c.card->second);
        EXPECT_EQ(card->repository, "acme/widgets");
        // The card keeps the whole file beside the lines it shows.
        EXPECT_EQ(card->content, file);
    }
}

TEST_F(IssueSheetTest, OneFetchPerLinkForEveryBodyAndAgainAfterAReload)
{
    const std::string link = "https://github.com/acme/widgets/blob/main/src/fetch.rs#L9-L12";
    const std::string other = "https://github.com/acme/gadgets/blob/main/src/lib.rs#L1-L2";
    // The first link stands in the description and in comments 1 and 2, and the second in comment
    // 2 alone: four places, but two distinct links.
    const std::string issue = R"({"issue": {"id": 2000017, "number": 17, "title": "Fetcher retries forever on 503",
        "body": "See )"
        + link + R"(", "state": "open", "state_reason": null, "created_at": "2025-02-11T15:30:00Z",
        "updated_at": "2025-03-04T18:00:00Z", "closed_at": null, "labels": [], "user": null,
        "repository": {"owner": "acme", "repo": "widgets"}, "comments": [
          {"id": 1, "body": ")"
        + link + R"(", "created_at": "2025-02-12T09:00:00Z", "updated_at": "2025-02-12T09:00:00Z",
           "user": {"login": "mira-dev"}},
          {"id": 2, "body": "Also )"
        + link + " and " + other + R"(", "created_at": "2025-02-12T09:00:00Z",
           "updated_at": "2025-02-12T09:00:00Z", "user": {"login": "jonas-k"}},
          {"id": 3, "body": "No links here.", "created_at": "2025-02-12T09:00:00Z",
           "updated_at": "2025-02-12T09:00:00Z", "user": {"login": "jonas-k"}}]}})";
    backend().respond("GET", std::string(kIssue17), 200, issue);
    open_issue(17);
    // Counts afresh on each call, so after `clear_requests` it tells what was sent since.
    auto fetches = [&] { return backend().requests_to("/github/file").size(); };
    EXPECT_EQ(fetches(), 2u) << "one fetch per distinct link, the other repository's included";
    // Comment 3 is loaded like the others but has no entry.
    EXPECT_EQ(view().comment_references.size(), 2u) << "comment 3 has none";
    ASSERT_TRUE(view().code_reference_previews.at(link));
    EXPECT_EQ(view().code_reference_previews.at(link)->lines.size(), 4u);
    for (std::string_view body :
        { "issue-details-description-body", "github-issue-comment-body-1", "github-issue-comment-body-2" })
        EXPECT_NE(text(body).find("src/fetch.rs"), std::string::npos) << body << " shows the card";

    backend().clear_requests();
    // Holds a file request of the first reload, so that its answer can be let go after a second
    // reload has begun.
    auto held = backend().hold("GET", "/github/file");
    on_sheet([](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.load_issue("acme", "widgets", 17, cx); });
    // The issue's answer has to be handled before the file requests start, so the queued work is
    // run step by step here, without waiting for the request that is being held.
    ASSERT_TRUE(answer_foreground_until(held)) << "the reload's fetches start";
    // Either link may be the one held, so the query tells which card to look for. The other fetch
    // may have finished already, and its card proves nothing.
    EXPECT_FALSE(view().code_reference_previews.contains(
        held.request()->query.find("fetch.rs") != std::string::npos ? link : other))
        << "a reload forgets the cards";
    // A second reload makes the held request belong to an outdated load.
    on_sheet([](GithubIssueDetailsSheetView& v, ViewContext& cx) { v.load_issue("acme", "widgets", 17, cx); });
    held.release();
    settle();
    // The held answer belongs to the load before: only fresh fetches can have filled both.
    EXPECT_EQ(view().code_reference_previews.size(), 2u) << "fetched anew for the latest load";
    // No fetch may still be marked as running, not even the one whose answer was dropped.
    EXPECT_TRUE(view().code_reference_fetches.empty());
    // At least the held request and two for the latest load. It is no exact count, as the first
    // reload's other fetch may or may not have been sent before the second began.
    EXPECT_GE(fetches(), 3u);
}

// ---- the frame ----

TEST_F(IssueSheetTest, DraggingTheHandleResizesTheSheetAndTheNextOneKeepsIt)
{
    open_issue(17);
    EXPECT_FLOAT_EQ(state().issue_sheet_width, 850);
    EXPECT_FLOAT_EQ(window->find("sheet")->bounds.size.width, 850);
    window->simulate_drag_start("github-repo-issue-sheet-resize-handle-17");
    // The window is 1400 wide, so a pointer at x 400 leaves 1400 - 400 = 1000, which is within the
    // bounds. The y of 300 has no part in it.
    window->simulate_drag_over_at({ 400, 300 });
    window->simulate_drop();
    settle();
    // The width is kept in the page's state and not in the sheet's view, which is why it outlasts
    // the closing below.
    EXPECT_FLOAT_EQ(state().issue_sheet_width, 1000);
    EXPECT_FLOAT_EQ(window->find("sheet")->bounds.size.width, 1000);
    click("sheet-close");
    // Another issue is opened on purpose, to show that the width is not tied to the issue it was
    // set on.
    open_issue(23);
    EXPECT_FLOAT_EQ(window->find("sheet")->bounds.size.width, 1000) << "the next sheet opens as wide";
}

} // namespace
} // namespace workspace::github_repo_page
