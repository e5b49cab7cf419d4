// The Pull Requests and Issues tabs against the fake backend: the queries of each state
// and their order, every filter change back to page 1, paging per state, stale answers,
// the issue split, failures, suggestions and chips, and opening a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "gui/executor.h"
#include "pages/github_repo_page/repo_page_test_fixture.h"
#include "workspace/actions/actions.h"

namespace workspace::github_repo_page {
namespace {

using Filters = api::GithubPullRequestSearchFilters;
using Kind = RepoFilterTokenKind;
using Context = GithubRepoPage::Context;

// The fixture repository most tests open. Filters, state and page travel in the query string, so
// the path alone tells a pull request list fetch from an issue list fetch.
constexpr std::string_view kPulls = "/github/repos/acme/widgets/pr";
constexpr std::string_view kIssues = "/github/repos/acme/widgets/issues";

// Drives one open page in the way a user would and reads back two things: the requests that
// reached the fake backend, and the rows the list delegates hold. The helpers that act on the page
// settle before returning, so a test that holds an answer must not use them until it has released
// it.
class ListTabsTest : public RepoPageTest {
protected:
    void SetUp() override
    {
        // The base comes first because it sets up what open_page works with.
        RepoPageTest::SetUp();
        open_page({ 1200, 1000 }); // the whole filter panel in view
    }

    // The queries sent to `path` since the last call, in the order sent.
    std::vector<std::string> queries(std::string_view path)
    {
        std::vector<std::string> out;
        for (const auto& request : backend().requests_to(std::string(path)))
            out.push_back(request.query);
        return out;
    }

    // Starts a new interval for queries(). Reading leaves the record as it is:
    // ThePullRequestStatesAreRequestedOneAfterTheOther reads the open query alone and later all
    // three, with no clear in between. A test that wants just the effect of its next action has to
    // call this first.
    void forget_requests() { backend().clear_requests(); }

    std::vector<std::uint64_t> pull_numbers(RepoPullRequestStateTab tab)
    {
        std::vector<std::uint64_t> out;
        // The lists are indexed by state tab, and the rows come from the delegate and not from the
        // fetched answer. The numbers therefore reflect the local search as well as the backend's
        // filters, in display order.
        const auto& list = state().list_controls.pull_request_lists[std::size_t(tab)];
        for (const auto& row : list.read(t).delegate().visible_rows())
            out.push_back(row->pull_request->number);
        return out;
    }

    std::vector<std::uint64_t> issue_numbers(RepoIssueStateTab tab)
    {
        std::vector<std::uint64_t> out;
        const auto& list = state().list_controls.issue_lists[std::size_t(tab)];
        for (const auto& row : list.read(t).delegate().visible_rows())
            out.push_back(row->issue->number);
        return out;
    }

    // Replaces the text of the input `id` as a user would.
    void type(std::string_view id, std::string_view text)
    {
        click(id);
        // The click gives the field the focus, then select-all and backspace empty it, so repeated
        // calls replace the text and do not append to it. An empty `text` just clears the field.
        // Spaces are typed as given, which lets tests check the trimming.
        window->simulate_keystrokes("ctrl-a backspace");
        if (!text.empty())
            window->simulate_text(text);
        settle();
    }

    void press_enter()
    {
        window->simulate_keystrokes("enter");
        settle();
    }

    // Confirms the option by its value through the select's own confirm, so the page reacts as it
    // does to a user's choice. A value that is not among the items confirms nothing and reports
    // nothing. The caller notices only if it expects a change, so check the spelling in cases that
    // expect none.
    void choose(const gui::Entity<kit::SelectState>& select, std::string_view value)
    {
        select.update(t, [&](kit::SelectState& s, auto& cx) {
            for (std::size_t i = 0; i < s.items().size(); ++i)
                if (s.items()[i].value == value)
                    s.confirm(i, cx);
        });
        settle();
    }

    const ListControls& controls() { return state().list_controls; }
};

// Builds the three queries one pull request refresh must send, in their order. Filters come first,
// then state, then page, and empty filters leave no leading "&". For example,
// ("include_drafts=false", 1, 3, 1) gives "include_drafts=false&state=open&page=1", the same with
// "state=merged&page=3", and then "state=closed&page=1".
std::vector<std::string> three_states(std::string_view filters, int open = 1, int merged = 1, int closed = 1)
{
    std::string f(filters);
    if (!f.empty())
        f += "&";
    return { f + "state=open&page=" + std::to_string(open), f + "state=merged&page=" + std::to_string(merged),
        f + "state=closed&page=" + std::to_string(closed) };
}

TEST_F(ListTabsTest, EachFilterChangeSendsItsQueryForEveryStateFromPageOne)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    EXPECT_EQ(queries(kPulls), three_states("")) << "defaults send no optional filter";
    EXPECT_EQ(queries(kIssues), (std::vector<std::string> { "state=open&page=1", "state=closed&page=1" }));

    struct Case {
        const char* what;
        std::function<void()> change;
        const char* query; // the filters part, before state and page
    };
    // The cases build on each other: every change is made on top of the filters left by the ones
    // before, so neither their order nor a single entry can change without rewriting the queries
    // that follow. The parameters keep a fixed order, whatever was set last. "%40me" is "@me" with
    // its at sign percent-encoded.
    const Case cases[] = {
        { "label token by Enter, trimmed",
            [&] {
                type("github-repo-pr-filter-input-Labels", "  network ");
                press_enter();
            },
            "label=network" },
        { "author @me by its suggestion", [&] { click("github-repo-pr-filter-suggestion-Authors-@me"); },
            "label=network&author=%40me" },
        { "review state", [&] { choose(controls().review_select, "approved"); },
            "label=network&author=%40me&review_status=approved" },
        { "drafts unticked", [&] { click("github-repo-pr-include-drafts-panel"); },
            "label=network&author=%40me&review_status=approved&include_drafts=false" },
        { "base branch", [&] { choose(controls().base_select, "main"); },
            "label=network&author=%40me&review_status=approved&include_drafts=false&base=main" },
        { "sort", [&] { choose(controls().sort_select, "created_asc"); },
            "label=network&author=%40me&review_status=approved&include_drafts=false&base=main&sort=created_asc" },
        { "token removed by its chip", [&] { click("github-repo-pr-filter-token-remove-Labels-network"); },
            "author=%40me&review_status=approved&include_drafts=false&base=main&sort=created_asc" },
        { "Clear", [&] { click("github-repo-pr-filters-clear-panel"); }, "" },
    };
    for (const Case& c : cases) {
        // Start each change from another page, so the reset to page 1 shows.
        on_page([](GithubRepoPage& page, Context&) { page.pull_requests.pages = { 2, 3, 4 }; });
        // Writing the pages directly sends nothing. This drops the requests of the case before, so
        // the comparison below sees this change alone.
        forget_requests();
        c.change();
        // Comparing the whole vector checks the count and order of the requests too: a change that
        // fetched twice, or skipped a state, would fail here.
        EXPECT_EQ(queries(kPulls), three_states(c.query)) << c.what;
        EXPECT_TRUE(queries(kIssues).empty()) << c.what << ": the issue list is not refetched";
    }
    EXPECT_EQ(state().pull_requests.filters, Filters {}) << "Clear restores every default";
    // The selects hold their own value beside the page's filters, so Clear has to reset both.
    // Without this check a select could go on showing "approved" while the list is unfiltered.
    EXPECT_EQ(controls().review_select.read(t).selected_value(), "any");
    EXPECT_EQ(controls().base_select.read(t).selected_value(), std::string(kAnyBaseValue));

    struct NoChange {
        const char* what;
        std::function<void()> change;
    };
    // These start from the cleared filters the loop above leaves behind. They also leave text in
    // two fields on purpose, which the last two checks of the test read.
    const NoChange unchanged[] = {
        { "Clear with no filter, even with text in a token field",
            [&] {
                type("github-repo-pr-filter-input-Authors", "someone");
                click("github-repo-pr-filters-clear-panel");
            } },
        { "the review state it has", [&] { choose(controls().review_select, "any"); } },
        { "Any base branch with no base", [&] { choose(controls().base_select, std::string(kAnyBaseValue)); } },
        { "a token in other letter case",
            [&] {
                // Adding "Docs" does fetch, so this case settles and forgets requests itself
                // before the attempt that matters. Typing "docs" then meets a token that differs
                // in letter case only, and has to count as the same one.
                on_page([](GithubRepoPage& page, Context& cx) {
                    page.add_pull_request_filter_token(Kind::Labels, "Docs", cx);
                });
                settle();
                forget_requests();
                type("github-repo-pr-filter-input-Labels", "docs");
                press_enter();
            } },
        { "only spaces",
            [&] {
                type("github-repo-pr-filter-input-Assignees", "   ");
                press_enter();
            } },
    };
    for (const NoChange& c : unchanged) {
        forget_requests();
        c.change();
        EXPECT_EQ(queries(kPulls), std::vector<std::string> {}) << c.what;
    }
    // Index 0 is the Labels field and index 1 the Authors field. An accepted token would have
    // emptied its field, so the text that is still there shows the user that "docs" was not added.
    EXPECT_EQ(controls().pull_request_tokens[0].read(t).value(), "docs") << "a duplicate stays in its field";
    EXPECT_EQ(controls().pull_request_tokens[1].read(t).value(), "someone") << "Clear keeps typed text";
}

TEST_F(ListTabsTest, ThePullRequestStatesAreRequestedOneAfterTheOther)
{
    // No test settles while an answer is held: settling waits for the held call.
    auto open = backend().hold([](const test_support::RecordedRequest& r) {
        // Only the open request is held. If merged and closed were sent alongside it, they would
        // show up in the record while open is still waiting.
        return r.path == kPulls && r.query.find("state=open") != std::string::npos;
    });
    // Goes to the page handle directly, since the page must be left unsettled while the answer is
    // held.
    GithubRepoPageHandle::show_with_target(t, "acme", "widgets", RepoPullRequestListTarget {});
    // Waits until the request has reached the backend. Without it the check below could run too
    // early and find an empty record.
    ASSERT_TRUE(open.wait_until_requested());
    EXPECT_EQ(queries(kPulls), (std::vector<std::string> { "state=open&page=1" })) << "merged waits for open";
    EXPECT_TRUE(state().pull_requests.loading);
    open.release();
    settle();
    EXPECT_EQ(queries(kPulls), three_states(""));
    EXPECT_FALSE(state().pull_requests.loading);
    // Each state's answer must land in its own list. The rows stay in the order of the answer, 42
    // before 39.
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Open), (std::vector<std::uint64_t> { 42, 39 }));
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Merged), (std::vector<std::uint64_t> { 31 }));
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Closed), (std::vector<std::uint64_t> { 28 }));
}

TEST_F(ListTabsTest, PagingMovesOnlyTheShownStateAndClosedSharesItsPageWithNotPlanned)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    forget_requests();
    on_page([&](GithubRepoPage& page, Context& cx) {
        // Tab 1 is Merged. set_pull_request_page takes no state and applies to the tab on show, so
        // the tab must be switched first. All three states are fetched again, but only merged
        // moves: open 1, merged 3, closed 1.
        page.set_active_pull_requests_tab(1, window->window(), cx);
        page.set_pull_request_page(3, cx);
    });
    settle();
    EXPECT_EQ(queries(kPulls), three_states("", 1, 3, 1));
    forget_requests();
    on_page([](GithubRepoPage& page, Context& cx) { page.set_pull_request_include_drafts(false, cx); });
    settle();
    EXPECT_EQ(queries(kPulls), three_states("include_drafts=false")) << "a filter change: page 1 everywhere";

    set_tab(kIssuesTab);
    forget_requests();
    on_page([](GithubRepoPage& page, Context& cx) {
        // Tab 2 is Not Planned, which has no request of its own: the backend knows only open and
        // closed issues. Page 2 chosen here is therefore sent as state=closed&page=2.
        page.set_active_issues_tab(2, cx);
        page.set_issue_page(2, cx);
    });
    settle();
    EXPECT_EQ(queries(kIssues), (std::vector<std::string> { "state=open&page=1", "state=closed&page=2" }));
    on_page([](GithubRepoPage& page, Context& cx) { page.set_active_issues_tab(1, cx); });
    // `pages` has one entry per requested state, not per tab. Closed and Not Planned both use
    // entry 1, so switching between them keeps the page.
    EXPECT_EQ(state().issues.pages[1], 2u) << "Closed shows the page chosen under Not Planned";
    forget_requests();
    on_page([](GithubRepoPage& page, Context& cx) {
        // UpdatedDesc is the sort already in force. Unlike the pull request filters, where an
        // unchanged value sends nothing, this refetches and takes closed from page 2 back to 1.
        page.set_issue_sort(api::GithubPullRequestSearchSort::UpdatedDesc, cx);
    });
    settle();
    EXPECT_EQ(queries(kIssues), (std::vector<std::string> { "state=open&page=1", "state=closed&page=1" }))
        << "the issue sort refetches from page 1 even when unchanged";
}

TEST_F(ListTabsTest, StaleAnswersAreDropped)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    // An older request: the first fetch is held, a filter change overtakes it.
    auto first = backend().hold([](const test_support::RecordedRequest& r) { return r.path == kPulls; });
    on_page([](GithubRepoPage& page, Context& cx) { page.refresh_pull_requests(cx); });
    ASSERT_TRUE(first.wait_until_requested());
    // This starts a newer fetch while the older, unfiltered one is still out. The older answer
    // holds both 42 and 39, so a 39 in the list after the release would show that it had been
    // applied.
    on_page([](GithubRepoPage& page, Context& cx) { page.add_pull_request_filter_token(Kind::Labels, "network", cx); });
    first.release();
    settle();
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Open), (std::vector<std::uint64_t> { 42 }))
        << "only the filtered answer is applied";
    // Dropping the older answer must not leave the loading flag set.
    EXPECT_FALSE(state().pull_requests.loading);

    // Another repository: the widgets answers arrive after gadgets is shown.
    auto pulls = backend().hold([](const test_support::RecordedRequest& r) { return r.path == kPulls; });
    // Each list has its own hold, because the two are fetched independently and each must drop its
    // own late answer.
    auto issues = backend().hold([](const test_support::RecordedRequest& r) { return r.path == kIssues; });
    on_page([](GithubRepoPage& page, Context& cx) {
        page.refresh_pull_requests(cx);
        page.refresh_issues(cx);
    });
    ASSERT_TRUE(pulls.wait_until_requested());
    ASSERT_TRUE(issues.wait_until_requested());
    on_page([](GithubRepoPage& page, Context& cx) {
        // The repository changes while both widgets requests are out, so their answers find a page
        // that now belongs to gadgets.
        page.load_repository("acme", "gadgets", RepoPullRequestListTarget {}, cx);
    });
    pulls.release();
    issues.release();
    settle();
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Open), (std::vector<std::uint64_t> { 7 }))
        << "no widgets row on the gadgets page";
    // Issue 23 is an open one of widgets. It would appear here if the late issue answer had been
    // applied.
    EXPECT_EQ(std::ranges::count(issue_numbers(RepoIssueStateTab::Open), 23u), 0);
}

TEST_F(ListTabsTest, AStateTabShowsNoCountUntilItsStateAnswers)
{
    // acme/gadgets has one open pull request and nothing else: the zeros are answers.
    struct Case {
        GithubRepoTarget target;
        const char* tabs; // the state tabs' bar
        std::vector<std::pair<std::string, std::string>> counts; // tag id, text once answered
    };
    // A tag that is absent means "not known yet", while "0" is an answer. Gadgets suits this
    // because most of its counts are zero, where the two are easiest to confuse.
    const Case cases[] = {
        { RepoPullRequestListTarget {}, "github-repo-pull-request-list-tabs",
            { { "github-repo-pr-count-open", "1" }, { "github-repo-pr-count-merged", "0" },
                { "github-repo-pr-count-closed", "0" } } },
        { RepoIssueListTarget {}, "github-repo-issue-list-tabs",
            { { "github-repo-issue-count-open", "0" }, { "github-repo-issue-count-closed", "0" },
                { "github-repo-issue-count-not-planned", "0" } } },
    };
    // Takes the path by value and copies it into the returned predicate, which is used after this
    // call has returned and so must not refer to the argument.
    auto first_state = [](std::string path) {
        return [path](const test_support::RecordedRequest& r) {
            return r.path == path && r.query.find("state=open") != std::string::npos;
        };
    };
    for (const Case& c : cases) {
        // The first state of each list is held; the others follow it in the same call.
        auto pulls = backend().hold(first_state("/github/repos/acme/gadgets/pr"));
        auto issues = backend().hold(first_state("/github/repos/acme/gadgets/issues"));
        GithubRepoPageHandle::show_with_target(t, "acme", "gadgets", c.target);
        // Settling would wait for the held calls: the details answer is applied by hand.
        for (int i = 0; i < 1000 && !(pulls.requested() && issues.requested()); ++i) {
            gui::Dispatcher::current()->drain_foreground();
            // Foreground work is run by hand between short sleeps, until both lists have sent
            // their first request. A thousand rounds of 5 ms give it about five seconds, after
            // which the assertion below ends the test instead of letting it hang.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(pulls.requested() && issues.requested()) << c.tabs;
        // `find` would settle too: the frame is drawn and read directly.
        gui::Window& frame = window->window();
        frame.draw();
        // The bar must be in the frame before a missing tag means anything. Otherwise a page that
        // had not been drawn at all would pass the checks below. In the second case gadgets has
        // been answered once already, so the counts of that earlier load must be gone too.
        ASSERT_TRUE(frame.find_record(c.tabs));
        for (const auto& [id, count] : c.counts)
            EXPECT_FALSE(frame.find_record(id)) << id << ": not \"0\" while the list loads";
        pulls.release();
        issues.release();
        settle();
        for (const auto& [id, count] : c.counts)
            EXPECT_EQ(text(id), count) << id;
    }

    // Every state failing tells no count either, on either list.
    backend().respond("GET", "/github/repos/acme/gadgets/pr", 500, R"({"error":"down"})");
    backend().respond("GET", "/github/repos/acme/gadgets/issues", 500, R"({"error":"down"})");
    for (const Case& c : cases) {
        // Showing the repository again begins without counts, and a failure adds none. A refresh
        // of the page on show behaves differently: AFailedStateKeepsItsCountWhileItsListEmpties
        // expects it to keep the last counts.
        show("acme", "gadgets", c.target);
        for (const auto& [id, count] : c.counts)
            EXPECT_FALSE(window->find(id)) << id << " after a failure";
    }
}

TEST_F(ListTabsTest, IssuesSplitIntoOpenClosedAndNotPlanned)
{
    show("acme", "widgets", RepoIssueListTarget {});
    EXPECT_EQ(issue_numbers(RepoIssueStateTab::Open), (std::vector<std::uint64_t> { 23, 17 }));
    EXPECT_EQ(issue_numbers(RepoIssueStateTab::Closed), (std::vector<std::uint64_t> { 12 }));
    // #12 and #9 arrive in the same state=closed answer and are split on the page. Each must be in
    // one list only.
    EXPECT_EQ(issue_numbers(RepoIssueStateTab::NotPlanned), (std::vector<std::uint64_t> { 9 }));
    EXPECT_EQ(text("github-repo-issue-count-open"), "2");
    // Every closed issue came in one page, so the closed total is split as its lists are.
    EXPECT_EQ(text("github-repo-issue-count-closed"), "1");
    EXPECT_EQ(text("github-repo-issue-count-not-planned"), "1");
}

TEST_F(ListTabsTest, AFailedStateKeepsItsCountWhileItsListEmpties)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    EXPECT_EQ(text("github-repo-pr-count-merged"), "1");
    // The override names the full query, so only the first merged page fails and the other states
    // still answer.
    backend().respond("GET", std::string(kPulls) + "?state=merged&page=1", 502);
    on_page([](GithubRepoPage& page, Context& cx) { page.refresh_pull_requests(cx); });
    settle();
    // Rows and count part ways on a failure: the list is emptied, while the count keeps the 1 read
    // before the failure.
    EXPECT_TRUE(pull_numbers(RepoPullRequestStateTab::Merged).empty());
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Open), (std::vector<std::uint64_t> { 42, 39 }));
    EXPECT_EQ(state().pull_requests.counts[1], 1u) << "the count of the last answer stays";
    // Checked with ASSERT because the next line dereferences it. That line compares just the
    // beginning of the message, leaving the rest free.
    ASSERT_TRUE(state().pull_requests.error);
    EXPECT_TRUE(state().pull_requests.error->starts_with("unexpected status: 502")) << *state().pull_requests.error;

    struct Case {
        const char* what;
        bool pulls;
        const char* error;
    };
    // The same 401 reads differently on the two lists: pull requests replace it with a sentence
    // for the user, and issues pass on the "error" text of the response body. Bringing them into
    // line would change what one of the lists shows.
    const Case cases[] = {
        { "pull requests: open unauthorized", true, "Authentication required. Please sign in again." },
        { "issues keep the backend's own text", false, "unauthorized" },
    };
    for (const Case& c : cases) {
        backend().respond("GET", std::string(c.pulls ? kPulls : kIssues), 401, R"({"error":"unauthorized"})");
        on_page([&](GithubRepoPage& page, Context& cx) {
            if (c.pulls)
                page.refresh_pull_requests(cx);
            else
                page.refresh_issues(cx);
        });
        settle();
        const auto& error = c.pulls ? state().pull_requests.error : state().issues.error;
        // Compared as an optional, so a missing error fails the check and is not dereferenced.
        EXPECT_EQ(error, std::optional<std::string>(c.error)) << c.what;
    }
    EXPECT_EQ(state().issues.counts[0], 2u) << "a failed state keeps the count of its last answer";
}

TEST_F(ListTabsTest, TheSearchNarrowsTheLoadedRowsWithoutARequest)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    on_page([](GithubRepoPage& page, Context& cx) {
        // The page total is written by hand so that the paging is drawn. The search below then has
        // something to hide. The notify is needed because a direct write does not redraw the page.
        page.pull_requests.total_pages[0] = 3;
        cx.notify();
    });
    settle();
    EXPECT_TRUE(window->find("pr-pagination")) << "several pages and no search";
    forget_requests();
    type("github-repo-pr-search", " network ");
    // The spaces around "network" are trimmed before matching. #42 matches and #39 does not, so
    // the open tag falls from 2 to 1. The one search narrows all three states, not only the tab on
    // show.
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Open), (std::vector<std::uint64_t> { 42 }));
    EXPECT_EQ(pull_numbers(RepoPullRequestStateTab::Merged), (std::vector<std::uint64_t> { 31 }));
    EXPECT_TRUE(pull_numbers(RepoPullRequestStateTab::Closed).empty());
    EXPECT_EQ(text("github-repo-pr-count-open"), "1") << "the matching rows, not the total";
    EXPECT_FALSE(window->find("pr-pagination")) << "no paging while searching";
    EXPECT_TRUE(queries(kPulls).empty());

    set_tab(kIssuesTab);
    struct Case {
        const char* query;
        RepoIssueStateTab tab;
        std::vector<std::uint64_t> numbers;
    };
    // The text is matched as a substring of several fields, regardless of case. The number is
    // matched without its "#", so "9" finds the issue and "#9" finds nothing. The empty query
    // comes last to show that the rows return without a fetch.
    const Case cases[] = {
        { "tess-w", RepoIssueStateTab::Open, { 23 } }, // the author's login
        { "mira devlin", RepoIssueStateTab::Closed, { 12 } }, // the author's name
        { "BUG", RepoIssueStateTab::Open, { 17 } }, // a label, any case
        { "9", RepoIssueStateTab::NotPlanned, { 9 } }, // the number; #9 has no author
        { "#9", RepoIssueStateTab::NotPlanned, {} }, // a plain substring
        { "", RepoIssueStateTab::Open, { 23, 17 } },
    };
    for (const Case& c : cases) {
        type("github-repo-issue-search", c.query);
        EXPECT_EQ(issue_numbers(c.tab), c.numbers) << c.query;
    }
    // Nothing has been forgotten since before the tab switch, so this also shows that moving to
    // the Issues tab does not fetch: its rows were loaded along with the page.
    EXPECT_TRUE(queries(kIssues).empty());
}

TEST_F(ListTabsTest, SuggestionsComeFromTheRepositoryOptionsAndChipsRemoveTheirToken)
{
    show("acme", "widgets", RepoPullRequestListTarget {});
    // Only the login is set. It is what the suggestions are matched on and what they return.
    auto user = [](std::string login) { return api::GithubPullRequestFilterOptionUser { .login = std::move(login) }; };
    on_page([&](GithubRepoPage& page, Context& cx) {
        cx.notify();
        page.filter_options.options = {
            .labels = { { .name = "Docs" }, { .name = "docs-site" }, { .name = "ui" } },
            .authors = { user("ann"), user("Ann"), user("bo"), user("cy"), user("dee"), user("ed"), user("fay") },
            .assignees = { user("rev-one"), user("rev-me") },
        };
    });
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        Kind kind;
        const char* typed;
        Texts chosen;
        Texts expected;
    };
    // Worked through for Authors with nothing typed: "@me" leads, "Ann" is dropped as equal to
    // "ann", and the limit of six cuts the list after "ed". Once "@ME" is chosen, "@me" leaves the
    // list and "fay" moves into the sixth place. In the labels case " DO" matches "Docs" and
    // "docs-site", but "Docs" equals the chosen "docs" and is left out.
    const Case cases[] = {
        { "labels: chosen ones left out, trimmed and any case", Kind::Labels, " DO", { "docs" }, { "docs-site" } },
        { "people: @me first, six at most, case-equal logins once", Kind::Authors, "", {},
            { "@me", "ann", "bo", "cy", "dee", "ed" } },
        { "@me offered for a part of it", Kind::Authors, "me", {}, { "@me" } },
        { "@me chosen in upper case", Kind::Authors, "", { "@ME" }, { "ann", "bo", "cy", "dee", "ed", "fay" } },
        { "reviewers from the assignee options", Kind::RequestedReviewers, "rev", {}, { "rev-one", "rev-me" } },
        { "assignees too", Kind::Assignees, "me", {}, { "@me", "rev-me" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(state().filter_suggestions(c.kind, c.typed, c.chosen), c.expected) << c.what;

    // The sections draw them with their ids; a click adds the token, its chip removes it.
    settle();
    // The id contains the section's title, space included, so renaming the section changes the ids
    // used here.
    click("github-repo-pr-filter-suggestion-Requested reviewers-rev-one");
    EXPECT_EQ(state().pull_requests.filters.requested_reviewers, Texts { "rev-one" });
    EXPECT_TRUE(window->find("github-repo-pr-filter-token-remove-Requested reviewers-rev-one"));
    click("github-repo-pr-filter-token-remove-Requested reviewers-rev-one");
    EXPECT_TRUE(state().pull_requests.filters.requested_reviewers.empty());

    set_tab(kIssuesTab);
    on_page([&](GithubRepoPage& page, Context& cx) {
        // Issues draw their label suggestions from the same filter options as pull requests, so
        // this replaces the labels set earlier in the test.
        page.filter_options.options.labels = { { .name = "bug" } };
        cx.notify();
    });
    settle();
    forget_requests();
    click("github-repo-issue-filter-suggestion-Labels-bug");
    EXPECT_EQ(state().issues.filters.labels, Texts { "bug" });
    EXPECT_EQ(queries(kIssues), (Texts { "label=bug&state=open&page=1", "label=bug&state=closed&page=1" }));
    EXPECT_EQ(issue_numbers(RepoIssueStateTab::Open), (std::vector<std::uint64_t> { 17 }));
    // The issue chips have ids of their own form, "filter-remove", where the pull request chips
    // use "filter-token-remove".
    click("github-repo-issue-filter-remove-Labels-bug");
    EXPECT_TRUE(state().issues.filters.labels.empty());
}

TEST_F(ListTabsTest, SwitchingToAListTabPutsTheKeyboardInItsSearch)
{
    show();
    struct Step {
        const char* what;
        std::function<void()> go;
        std::size_t tab;
    };
    // Each step starts on the tab the one before ended on, so the order matters: "previous tab"
    // reaches Pull requests only from Issues. Together they cover a click, the two actions and the
    // page's own call, since each way of switching has to move the focus.
    const Step steps[] = {
        { "tab bar to Issues", [&] { click("tab-4"); }, kIssuesTab },
        { "previous tab to Pull requests", [&] { window->dispatch_action(PreviousPageTab {}); }, kPullRequestsTab },
        { "Code, then next tab to Pull requests",
            [&] {
                set_tab(kCodeTab);
                window->dispatch_action(NextPageTab {});
            },
            kPullRequestsTab },
        { "next tab to Issues", [&] { window->dispatch_action(NextPageTab {}); }, kIssuesTab },
        { "the page's own switch to Pull requests", [&] { set_tab(kPullRequestsTab); }, kPullRequestsTab },
    };
    for (const Step& step : steps) {
        step.go();
        settle();
        ASSERT_EQ(state().active_tab, step.tab) << step.what;
        // Typed without clicking a field first, so the text goes wherever the switch has put the
        // focus.
        window->simulate_text("retry");
        settle();
        const auto& search = step.tab == kIssuesTab ? controls().issue_search : controls().pull_request_search;
        EXPECT_EQ(search.read(t).value(), "retry") << step.what << ": typing goes to the tab's search";
        // Several steps end on the same tab. Text left here would still be in the search at the
        // next visit, and "retry" would be added to it.
        search.update(t, [](kit::InputState& input, auto& cx) { input.set_value("", cx); });
        settle();
    }
}

TEST_F(ListTabsTest, AnotherRepositoryKeepsTheIssueQueryAndForgetsThePullRequestOne)
{
    show("acme", "widgets", RepoIssueListTarget {});
    on_page([](GithubRepoPage& page, Context& cx) { page.add_issue_filter_token(Kind::Labels, "bug", cx); });
    settle();
    choose(controls().issue_sort_select, "created_asc");
    type("github-repo-issue-search", "crash");
    type("github-repo-issue-filter-input-Authors", "tess");
    on_page([](GithubRepoPage& page, Context& cx) {
        page.set_active_issues_tab(2, cx);
        // Both pages are moved off 1 so that their reset shows in the queries for the next
        // repository. "tess" was typed but not confirmed, so it is field text and not a filter.
        page.issues.pages = { 3, 2 };
        page.add_pull_request_filter_token(Kind::Labels, "network", cx);
    });
    settle();
    // The Issues tab is on show, so the pull request fields are filled through their state and not
    // by clicks.
    controls().pull_request_search.update(t, [](kit::InputState& input, auto& cx) { input.set_value("net", cx); });
    controls().pull_request_tokens[1].update(t, [](kit::InputState& input, auto& cx) { input.set_value("ann", cx); });
    settle();
    forget_requests();

    show("acme", "gadgets");
    EXPECT_EQ(state().issues.filters.labels, std::vector<std::string> { "bug" });
    EXPECT_EQ(state().issues.filters.sort, api::GithubPullRequestSearchSort::CreatedAsc);
    EXPECT_EQ(controls().issue_sort_select.read(t).selected_value(), "created_asc");
    EXPECT_EQ(controls().issue_search.read(t).value(), "crash");
    EXPECT_EQ(controls().issue_tokens[1].read(t).value(), "tess");
    EXPECT_EQ(state().issues.state_tab, RepoIssueStateTab::NotPlanned);
    // The filters and the state tab carry over, but pages 3 and 2 do not: a page number belongs to
    // the old repository's results.
    EXPECT_EQ(queries("/github/repos/acme/gadgets/issues"),
        (std::vector<std::string> {
            "label=bug&sort=created_asc&state=open&page=1", "label=bug&sort=created_asc&state=closed&page=1" }))
        << "the kept filters from page 1";

    // The pull request side starts afresh, and that includes text the user had typed but not
    // confirmed.
    EXPECT_EQ(state().pull_requests.filters, Filters {});
    EXPECT_EQ(controls().pull_request_search.read(t).value(), "");
    EXPECT_EQ(controls().pull_request_tokens[1].read(t).value(), "");
    EXPECT_EQ(queries("/github/repos/acme/gadgets/pr"), three_states(""));
}

TEST_F(ListTabsTest, RowsFillTheirSlots)
{
    // The highlight of a selected row is its list item: it must cover the row's slot,
    // 80 px with label chips and 56 px without.
    show("acme", "widgets", RepoPullRequestListTarget {});
    for (std::size_t tab : { kPullRequestsTab, kIssuesTab }) {
        set_tab(tab);
        // Collects the distinct slot heights over all three states of the tab, since no single
        // state has to contain both kinds of row.
        std::set<float> heights;
        for (std::size_t state = 0; state < kListStateCount; ++state) {
            on_page([&](GithubRepoPage& page, Context& cx) {
                if (tab == kIssuesTab)
                    page.set_active_issues_tab(state, cx);
                else
                    page.set_active_pull_requests_tab(state, window->window(), cx);
            });
            settle();
            // Slots are numbered from 0 without gaps, so the first id that is not found ends the
            // loop. A state without rows is simply passed over.
            for (int i = 0; auto slot = window->find("variable-list-item-" + std::to_string(i)); ++i) {
                auto item = window->find("repo-variable-list-item-" + std::to_string(i));
                ASSERT_TRUE(item) << "tab " << tab << " state " << state << " row " << i;
                EXPECT_FLOAT_EQ(item->bounds.size.height, slot->bounds.size.height)
                    << "tab " << tab << " state " << state << " row " << i;
                heights.insert(slot->bounds.size.height);
            }
        }
        // Requiring exactly these two heights also guards the loop above: had it found no rows, or
        // only one kind, its comparisons would have passed without testing much.
        EXPECT_EQ(heights, (std::set<float> { 56, 80 })) << "tab " << tab << ": rows with and without labels";
    }
}

TEST_F(ListTabsTest, RowsShowTheirAuthorsPictures)
{
    // Maps an address to a picture, so no network is needed. An address has to match the one in
    // the row's data character for character. The fetcher is installed before the page is shown,
    // so the first request for a picture already meets it.
    auto pictures = std::make_shared<kit::test::PictureFetcher>();
    pictures->pictures["https://avatars.githubusercontent.com/u/1000002?v=4"]
        = kit::test::square_picture(32, "#16a34a");
    pictures->pictures["https://avatars.example/tess.png"] = kit::test::square_picture(32, "#db2777");
    gui::install_remote_image_fetcher(t, pictures);
    // Replaces the first page of open issues with a single #23 whose author has a picture address,
    // which makes the first row of the Issues tab predictable.
    backend().respond("GET", std::string(kIssues) + "?state=open&page=1", 200,
        R"({"issues":[{"id":1,"number":23,"title":"Document proxy configuration","state":"open",
        "created_at":"2025-03-02T10:00:00Z","updated_at":"2025-03-05T08:00:00Z","labels":[],"comments_count":0,
        "user":{"login":"tess-w","name":"Tess W.","avatar_url":"https://avatars.example/tess.png"},
        "repository":{"owner":"acme","repo":"widgets"}}],"issueCount":1,"page":1,"perPage":30,"totalPages":1})");
    show("acme", "widgets", RepoPullRequestListTarget {});
    // Counts the images drawn in the scene whose centre lies inside the given element, which
    // leaves out pictures of neighbouring rows. It reads the last drawn scene, so the page must be
    // settled first.
    auto pictures_in = [&](std::string_view id) {
        gui::Bounds area = window->find(id)->bounds;
        std::size_t count = 0;
        for (const gui::Primitive& primitive : window->scene().primitives()) {
            auto image = std::get_if<gui::ImagePrimitive>(&primitive.kind);
            if (image && area.contains(image->bounds.center()))
                ++count;
        }
        return count;
    };
    struct Case {
        std::size_t tab;
        const char* row;
        std::size_t pictures;
    };
    const Case cases[] = {
        { kPullRequestsTab, "repo-variable-list-item-0", 1 }, // #42 by mira-dev, with a picture
        { kPullRequestsTab, "repo-variable-list-item-1", 0 }, // #39: no address, initials
        { kIssuesTab, "repo-variable-list-item-0", 1 },
    };
    for (const Case& c : cases) {
        set_tab(c.tab);
        t.run_until_parked(); // the pictures arrive
        settle();
        EXPECT_EQ(pictures_in(c.row), c.pictures) << "tab " << c.tab << " " << c.row;
    }
}

TEST_F(ListTabsTest, ConfirmingARowOpensThePullRequestOrTheIssue)
{
    std::vector<std::pair<std::uint64_t, GithubPrBackTarget>> opened;
    show("acme", "widgets", RepoPullRequestListTarget {});
    // Replaces the details page with a recorder, so opening a pull request is noted and this page
    // stays on show for the steps that follow.
    t.app().set_global(GithubPrDetailsPageHandle {
        .show_fn = [&](const std::string& owner, const std::string& repo, std::uint64_t number,
                       const GithubPrBackTarget& back, const GithubPrOpenTarget&, gui::App&) {
            EXPECT_EQ(owner + "/" + repo, "acme/widgets");
            opened.emplace_back(number, back);
        } });
    on_page([&](GithubRepoPage& page, Context& cx) { page.set_active_pull_requests_tab(1, window->window(), cx); });
    settle();
    // Merged holds only #31, so that is the row the confirm must open. It must come from the list
    // of the tab on show and not from Open.
    controls().pull_request_lists[1].update(
        t, [&](PullRequestListState& list, auto& cx) { list.confirm(false, window->window(), cx); });
    settle();
    on_page(
        [](GithubRepoPage& page, Context& cx) { page.open_pull_request_row(RepoPullRequestStateTab::Open, 9, cx); });
    // Covers both attempts: the confirm opened one pull request, and row 9 of an Open list with
    // two rows was ignored.
    ASSERT_EQ(opened.size(), 1u) << "an index past the visible rows opens nothing";
    EXPECT_EQ(opened[0].first, 31u);
    EXPECT_EQ(opened[0].second, (GithubPrBackRepo { "acme", "widgets" })) << "back leads to this repository";

    set_tab(kIssuesTab);
    on_page([](GithubRepoPage& page, Context& cx) { page.set_active_issues_tab(2, cx); });
    settle();
    controls().issue_lists[2].update(
        t, [&](IssueListState& list, auto& cx) { list.confirm(false, window->window(), cx); });
    settle();
    // An issue opens in a sheet on this page and not through the details handle. The page keeps a
    // weak handle to it, so upgrade() is empty when no sheet is open, hence the ASSERT before it
    // is used.
    ASSERT_TRUE(state().issue_sheet.upgrade());
    EXPECT_EQ(state().issue_sheet.upgrade()->read(t).number, 9u);
}

// The large world's repository: hundreds of pull requests and issues, in many pages.
class LargeRepoPageTest : public RepoPageTest {
protected:
    void SetUp() override
    {
        // The world has to be chosen before the base's SetUp runs, so that everything set up there
        // already works against the large repository.
        backend({ .world = test_support::world::Size::large });
        RepoPageTest::SetUp();
    }
};

// In the window where tabs were found cut and in the smallest window the workspace allows,
// with the counts of hundreds and the paging beside the list tabs: the wheel brings every
// tab of every bar into view, a click then selects it, and no row's text is cut mid-word.
TEST_F(LargeRepoPageTest, EveryTabIsReachableInNarrowWindows)
{
    show(std::string(test_support::world::large::kOwner), std::string(test_support::world::large::kRepo),
        RepoPullRequestListTarget {});
    // A precondition of the test: without several pages there would be nothing beside the tabs to
    // crowd them.
    ASSERT_TRUE(window->find("pr-pagination"));
    struct Bar {
        const char* id;
        std::size_t page_tab; // the page's tab showing the bar
        std::size_t tabs;
        const char* pagination; // beside the bar, if any
    };
    const Bar bars[] = {
        { "github-repo-pull-request-list-tabs", kPullRequestsTab, 3, "pr-pagination" },
        { "github-repo-issue-list-tabs", kIssuesTab, 3, "issue-pagination" },
        { "github-repo-tabs", kIssuesTab, 5, nullptr },
    };
    for (gui::Size size : { gui::Size { 1000, 800 }, gui::Size { 820, 560 } }) {
        SCOPED_TRACE(size.width);
        window->resize(size);
        for (const Bar& bar : bars) {
            SCOPED_TRACE(bar.id);
            // Set again for every bar, because the clicks on the page's own bar move away from the
            // tab that shows the list bars.
            set_tab(bar.page_tab);
            for (std::size_t i = 0; i < bar.tabs; ++i) {
                SCOPED_TRACE(i);
                // Read again for each tab, since the click before may have changed the layout.
                const gui::Bounds box = window->find(bar.id)->bounds;
                // The part of the bar a user can really see ends at the nearest of its own edge,
                // the window's edge and the paging. With a bar from 20 to 700 in a window 820 wide
                // and paging from 600, the visible part is 580 wide.
                float right = std::min(box.right(), size.width);
                if (bar.pagination)
                    if (auto paging = window->find(bar.pagination))
                        right = std::min(right, paging->bounds.left());
                const gui::Bounds visible { box.origin, { right - box.left(), box.size.height } };
                ASSERT_TRUE(wheel_tab_into_view(bar.id, i, visible));
                // The tab is looked up after the wheel has moved it, as its earlier position no
                // longer holds, and once more after the click to read its new state.
                click_at(*tab_of(bar.id, i));
                EXPECT_TRUE(tab_of(bar.id, i)->selected);
            }
            if (bar.pagination) {
                auto paging = window->find(bar.pagination);
                ASSERT_TRUE(paging);
                EXPECT_LE(paging->bounds.right(), size.width) << "the paging is pushed out of the window";
            }
            // The bars scroll sideways, so a tab may be cut at a bar's edge. Their bounds are
            // therefore passed along with the window's area. Not every bar is on show at this
            // point, so the ones not found are skipped.
            std::vector<gui::Bounds> scrolled;
            for (const Bar& shown : bars)
                if (auto found = window->find(shown.id))
                    scrolled.push_back(found->bounds);
            EXPECT_EQ(texts_cut_sideways({ { 0, 0 }, size }, scrolled), std::vector<std::string> {});
        }
    }
}

} // namespace
} // namespace workspace::github_repo_page
