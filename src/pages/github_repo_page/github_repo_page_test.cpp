// The repository page against the fake backend: what showing a repository starts and
// what waits for the details, tabs and their paths, refreshing each tab, stale answers,
// branches, the Overview's facts, README links, the Code tab and the palettes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "gui/executor.h"
#include "pages/github_repo_page/repo_page_test_fixture.h"
#include "workspace/actions/actions.h"
#include "workspace/common/date_format.h"

namespace workspace::github_repo_page {
namespace {

using Requests = std::multiset<std::string>;
using Action = ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPalettePageKind;

// The method and path with which the backend records a details request. The other repository
// routes extend it, so an empty tail in `request` stands for the details themselves.
constexpr std::string_view kRepo = "GET /github/repos/acme/widgets";

// The tail may carry a query. `request("/readme?ref=main")` gives "GET
// /github/repos/acme/widgets/readme?ref=main", which matches a recorded request exactly; where the
// query should not count, `paths_only` strips it from both sides.
std::string request(std::string_view tail)
{
    return std::string(kRepo) + std::string(tail);
}

// The details of acme/gadgets with `fields` (JSON members) replacing its own.
std::string gadgets_details(std::string_view fields)
{
    // The base record has a value for each fact a case may blank out, so a case only has to name
    // the member it changes.
    nlohmann::json record = nlohmann::json::parse(R"({"name":"gadgets","full_name":"acme/gadgets",
        "description":"d","homepage":"https://h.example","language":"Rust","default_branch":"main",
        "stargazers_count":0,"forks_count":0,"subscribers_count":2,"open_issues_count":1,"size":64,
        "pushed_at":"2025-03-04T07:05:00Z","html_url":"https://github.com/acme/gadgets",
        "owner":{"login":"acme"},"license":{"key":"mit","name":"MIT","spdx_id":"MIT"}})");
    // `fields` must be a comma-separated list of members without braces. Under JSON merge patch
    // rules a null removes the member, so "license":null yields a record with no license at all
    // rather than one holding null.
    record.merge_patch(nlohmann::json::parse("{" + std::string(fields) + "}"));
    return record.dump();
}

// The paths of `requests` without their queries, for the list fetches whose filters are
// not this page's business yet.
std::multiset<std::string> paths_only(const Requests& requests)
{
    // A multiset keeps duplicates, so list fetches that differ only in their query still count one
    // by one: three pull request fetches stay three equal entries.
    std::multiset<std::string> out;
    // A request without '?' makes `find` return npos, and `substr` then keeps the whole string.
    for (const std::string& r : requests)
        out.insert(r.substr(0, r.find('?')));
    return out;
}

// Holds the details answer to split the load into two halves: what the page does before it knows
// the repository, and what it starts once the default branch is known. The second half needs that
// branch because the tree's path contains it.
TEST_F(RepoPageTest, ShowingARepositoryFetchesTheDetailsFirstAndTheRestOnceTheyArrive)
{
    open_page({ 1200, 720 });
    EXPECT_FALSE(GithubRepoPageHandle::is_refreshing(t)) << "nothing shown yet";
    // Throws away whatever opening the page recorded, so the list compared further down holds just
    // what showing the repository caused.
    take_requests();
    auto details = backend().hold("GET", "/github/repos/acme/widgets");
    GithubRepoPageHandle::show_with_target(t, "acme", "widgets", RepoOverviewTarget {});
    // Without this wait the checks below could run before the request was sent, and a missing
    // branches request would then prove nothing.
    ASSERT_TRUE(details.wait_until_requested());
    // Nothing is drawn while the answer is held: drawing waits for the calls in flight.
    EXPECT_EQ(path(), "/github/acme/widgets");
    EXPECT_TRUE(state().details_loading);
    EXPECT_TRUE(GithubRepoPageHandle::is_refreshing(t));
    EXPECT_TRUE(backend().requests_to("/github/repos/acme/widgets/branches").empty()) << "waits for the details";

    details.release();
    settle();
    // The multiset is compared as a whole, so an additional request fails the test just as a
    // missing one does. Two issue fetches and three pull request fetches share their paths and
    // differ in the query.
    EXPECT_EQ(paths_only(take_requests()),
        (std::multiset<std::string> { request(""), request("/issues"), request("/issues"), request("/pr"),
            request("/pr"), request("/pr"), request("/branches"), request("/trees/main"),
            "POST /github/pr/filter-options" }))
        << "the tree loads on the Overview; the README only on its tab";
    EXPECT_EQ(state().selected_branch, "main");
    EXPECT_EQ(state().branch_select.selected_value(), "main");
    // The page keeps the branches in the order the backend gave them; the dropdown sorts its own
    // entries, as the dropdown test further down shows.
    EXPECT_EQ(state().branches, (std::vector<std::string> { "main", "feature/retry-budget" }));
    EXPECT_EQ(text("repo-title"), "acme/widgets");
    EXPECT_EQ(text("github-repo-pulls-count"), "4");
    EXPECT_EQ(text("github-repo-issues-count"), "4");
    EXPECT_FALSE(GithubRepoPageHandle::is_refreshing(t));

    // The same repository again starts from scratch.
    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch("feature/retry-budget", cx); });
    // The branch was moved off the default just before, so finding "main" again shows that a new
    // show drops the choice, unlike a refresh, which keeps it.
    show();
    EXPECT_EQ(state().selected_branch, "main");
    EXPECT_EQ(take_requests().count(request("")), 1u);
}

TEST_F(RepoPageTest, TheTabsShowNoCountUntilTheListsAnswer)
{
    open_page({ 1200, 720 });
    // The first state of each list is held; the rest follow it in the same call.
    auto open_state = [](std::string path) {
        return [path](const test_support::RecordedRequest& r) {
            return r.path == path && r.query.find("state=open") != std::string::npos;
        };
    };
    // Both holds must be in place before the repository is shown, as the list fetches start as
    // soon as the details are applied.
    auto pulls = backend().hold(open_state("/github/repos/acme/widgets/pr"));
    auto issues = backend().hold(open_state("/github/repos/acme/widgets/issues"));
    GithubRepoPageHandle::show_with_target(t, "acme", "widgets", RepoOverviewTarget {});
    // Settling would wait for the held calls: the details answer is applied by hand.
    for (int i = 0; i < 1000 && !(pulls.requested() && issues.requested()); ++i) {
        gui::Dispatcher::current()->drain_foreground();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pulls.requested() && issues.requested());
    // `find` would settle too: the frame is drawn and read directly.
    gui::Window& frame = window->window();
    frame.draw();
    // Proves that the frame really drew the repository's header; otherwise the two missing counts
    // below would also pass on an empty page.
    ASSERT_TRUE(frame.find_record("repo-title"));
    EXPECT_FALSE(frame.find_record("github-repo-pulls-count")) << "not \"0\" while the lists load";
    EXPECT_FALSE(frame.find_record("github-repo-issues-count"));

    pulls.release();
    issues.release();
    settle();
    EXPECT_EQ(text("github-repo-pulls-count"), "4");
    EXPECT_EQ(text("github-repo-issues-count"), "4");

    // Every state failing tells no count either.
    backend().respond("GET", "/github/repos/acme/gadgets/pr", 500, R"({"error":"down"})");
    backend().respond("GET", "/github/repos/acme/gadgets/issues", 500, R"({"error":"down"})");
    show("acme", "gadgets");
    // Guards the two checks below: without a recorded error, a missing count could just mean that
    // the lists are still loading.
    ASSERT_TRUE(state().pull_requests.error);
    EXPECT_FALSE(window->find("github-repo-pulls-count"));
    EXPECT_FALSE(window->find("github-repo-issues-count"));
}

TEST_F(RepoPageTest, TabsReplaceThePathAndOneBackLeavesThePage)
{
    // Gives the history an entry before the repository page, so that going back at the end has a
    // place to land.
    NavigationHistory::navigate(t, "/git");
    show();
    take_requests();
    struct Step {
        std::size_t tab;
        const char* path;
    };
    // The steps visit the tabs out of their display order and end on the Overview, so the click on
    // the Code tab afterwards is a real change of tab.
    for (const Step& step : { Step { kReadmeTab, "/github/acme/widgets/readme" },
             Step { kCodeTab, "/github/acme/widgets/code" }, Step { kPullRequestsTab, "/github/acme/widgets/pulls" },
             Step { kIssuesTab, "/github/acme/widgets/issues" }, Step { kOverviewTab, "/github/acme/widgets" } }) {
        set_tab(step.tab);
        EXPECT_EQ(path(), step.path);
    }
    click("tab-2");
    EXPECT_EQ(state().active_tab, kCodeTab) << "a click on the tab bar";
    // Covers the whole walk since `take_requests` at the top. The README was fetched when its tab
    // was first shown and the tree had come with the Overview, so passing through the Code tab
    // twice costs nothing.
    EXPECT_EQ(take_requests(), (Requests { request("/readme?ref=main") })) << "the tree was there already";

    // Starting from Code at index 2, three steps back go to README, then Overview, then past the
    // start to Issues.
    window->dispatch_action(PreviousPageTab {});
    window->dispatch_action(PreviousPageTab {});
    window->dispatch_action(PreviousPageTab {});
    settle();
    EXPECT_EQ(state().active_tab, kIssuesTab) << "previous wraps from Overview to Issues";
    window->dispatch_action(NextPageTab {});
    settle();
    EXPECT_EQ(state().active_tab, kOverviewTab) << "next wraps from Issues to Overview";

    // A single step back reaches /git after all these tab changes, because each of them replaced
    // the current history entry instead of adding one.
    NavigationHistory::navigate_back(t);
    settle();
    EXPECT_EQ(path(), "/git");
}

// Checks both sides of the rule: choosing the Issues tab again keeps the pending issue number,
// while going to another tab clears it.
TEST_F(RepoPageTest, AnIssueTargetOpensTheIssuesTabAndOnlyOtherTabsForgetIt)
{
    show("acme", "widgets", RepoIssueListTarget { 42, std::nullopt });
    EXPECT_EQ(path(), "/github/acme/widgets") << "the handle writes the repository's path whatever the target";
    EXPECT_EQ(state().active_tab, kIssuesTab);
    EXPECT_EQ(state().pending_issue_number, 42u);
    // Issues is the active tab already, so this is a repeated selection and must not count as
    // leaving it.
    set_tab(kIssuesTab);
    EXPECT_EQ(state().pending_issue_number, 42u);
    set_tab(kCodeTab);
    EXPECT_EQ(state().pending_issue_number, std::nullopt);
}

// For each tab, compares what a refresh asks for with the details and branches plus that tab's own
// data. The page is shown once, so the tabs are refreshed one after another on the same state.
TEST_F(RepoPageTest, RefreshReloadsTheActiveTab)
{
    struct Case {
        std::size_t tab;
        std::multiset<std::string> reloaded; // besides the details and the branches
    };
    const Case cases[] = {
        { kOverviewTab, { request("/trees/main?recursive=1") } },
        { kReadmeTab, { request("/readme?ref=main") } },
        { kCodeTab,
            { request("/trees/main?recursive=1"),
                "GET /github/file?org=acme&repo=widgets&path=src%2Ffetch.rs&ref=main" } },
        { kPullRequestsTab, { request("/pr"), request("/pr"), request("/pr") } },
        { kIssuesTab, { request("/issues"), request("/issues") } },
    };
    show();
    for (const Case& c : cases) {
        set_tab(c.tab);
        // With no file selected, a refresh of the Code tab would have only the tree to reload. The
        // selection makes the file's content part of the expected requests.
        if (c.tab == kCodeTab)
            select("src/fetch.rs");
        // Switching to the tab and selecting the file may have fetched data themselves; those
        // requests must not be counted as the refresh's.
        take_requests();
        GithubRepoPageHandle::refresh(t);
        settle();
        std::multiset<std::string> expected = c.reloaded;
        expected.insert(request(""));
        expected.insert(request("/branches"));
        // Queries are removed from both sides, so the test fixes which routes are asked and how
        // often, not the filters of the lists.
        EXPECT_EQ(paths_only(take_requests()), paths_only(expected)) << "tab " << c.tab;
    }
    EXPECT_EQ(state().code.selected_path, "src/fetch.rs") << "the Code tab shows the same file after the reload";
}

// Each part has the same shape: hold an answer, change the page so that the answer no longer
// applies, release it with recognisable content, and check that the content did not arrive. The
// four parts cover a change of repository, a newer request, a change of branch and a reset.
TEST_F(RepoPageTest, StaleAnswersAreDropped)
{
    // No test settles while an answer is held: settling waits for the held call.
    // Branches of the previous repository.
    show();
    auto branches = backend().hold("GET", "/github/repos/acme/widgets/branches");
    on_page([](GithubRepoPage& page, auto& cx) { page.load_repository_branches(cx); });
    ASSERT_TRUE(branches.wait_until_requested());
    // Calls the page directly instead of `show`, since the branches answer is still held at this
    // point and the page must change repository before it is released.
    on_page([](GithubRepoPage& page, auto& cx) { page.load_repository("acme", "gadgets", RepoOverviewTarget {}, cx); });
    branches.release({ 200, R"([{"name":"stale","commit":{"sha":"1","url":"u"},"protected":false}])" });
    settle();
    EXPECT_EQ(state().branches, std::vector<std::string> { "main" });

    // An older branch request of the same repository.
    auto older = backend().hold("GET", "/github/repos/acme/gadgets/branches");
    on_page([](GithubRepoPage& page, auto& cx) { page.load_repository_branches(cx); });
    ASSERT_TRUE(older.wait_until_requested());
    // Owner and name are the same for both requests, so comparing the repository cannot tell the
    // older answer from the newer. The page has to know which request is its latest.
    on_page([](GithubRepoPage& page, auto& cx) { page.load_repository_branches(cx); });
    older.release({ 200, R"([{"name":"stale","commit":{"sha":"1","url":"u"},"protected":false}])" });
    settle();
    EXPECT_EQ(state().branches, std::vector<std::string> { "main" });

    // A README asked before a branch switch.
    show();
    auto readme = backend().hold("GET", "/github/repos/acme/widgets/readme");
    // Goes through the page rather than `set_tab` so that the test regains control while the
    // README is still held.
    on_page([&](GithubRepoPage& page, auto& cx) { page.set_active_tab(kReadmeTab, window->window(), cx); });
    ASSERT_TRUE(readme.wait_until_requested());
    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch("feature/retry-budget", cx); });
    readme.release({ 200, R"({"path":"README.md","content":"# stale"})" });
    settle();
    // The content may by now be the README of the new branch, so the test excludes just the stale
    // text; the next check ties the state to the branch.
    EXPECT_NE(state().readme.content(), std::optional<std::string>("# stale"));
    EXPECT_EQ(state().readme.branch(), "feature/retry-budget");

    // A tree asked before a reset.
    set_tab(kOverviewTab);
    // The tree is already loaded here, and `load_code_tree_if_needed` would find nothing to do.
    // The reset makes it send the request that is held.
    on_page([](GithubRepoPage& page, auto& cx) { page.reset_code_state(cx); });
    auto tree = backend().hold("GET", "/github/repos/acme/widgets/trees/feature/retry-budget");
    on_page([](GithubRepoPage& page, auto& cx) { page.load_code_tree_if_needed(cx); });
    ASSERT_TRUE(tree.wait_until_requested());
    // The second reset comes while the request is in flight. Nothing asks for the tree again
    // afterwards, so an empty file map and a cleared loading flag show that the late answer was
    // dropped and left no spinner behind.
    on_page([](GithubRepoPage& page, auto& cx) { page.reset_code_state(cx); });
    tree.release();
    settle();
    EXPECT_TRUE(state().code.files_by_path.empty());
    EXPECT_FALSE(state().code.tree_loading);
}

// Writes the page's fields directly while a refresh is in flight, so the answer meets a repository
// that differs from the one asked for, first only in letter case and then in name.
TEST_F(RepoPageTest, ARefreshAnswerForAnotherRepositoryIsIgnoredAndCaseDoesNotCount)
{
    show();
    auto details = backend().hold("GET", "/github/repos/acme/widgets");
    GithubRepoPageHandle::refresh(t);
    ASSERT_TRUE(details.wait_until_requested());
    // Replacing the repository on the page without a new details task, as only a refresh
    // answer can find it.
    on_page([](GithubRepoPage& page, auto&) { page.owner = "ACME"; });
    // The padding imitates a stored branch with blanks around it. The refresh must keep this
    // choice instead of returning to the default branch, and store it trimmed.
    on_page([](GithubRepoPage& page, auto&) { page.selected_branch = " feature/retry-budget "; });
    details.release();
    settle();
    EXPECT_FALSE(state().details_loading) << "Acme/Widgets still matches acme/widgets";
    EXPECT_EQ(state().selected_branch, "feature/retry-budget") << "a refresh keeps the chosen branch, trimmed";

    // Puts the original spelling back so the second half differs from the first only by the
    // changed repository name.
    on_page([](GithubRepoPage& page, auto&) { page.owner = "acme"; });
    auto other = backend().hold("GET", "/github/repos/acme/widgets");
    GithubRepoPageHandle::refresh(t);
    ASSERT_TRUE(other.wait_until_requested());
    on_page([](GithubRepoPage& page, auto&) { page.repo = "web"; });
    other.release();
    settle();
    // The loading flag is cleared by an answer that matches the repository. As this one is dropped
    // before it touches the state, the flag remains as the refresh set it.
    EXPECT_TRUE(state().details_loading) << "dropped without any change";
}

// The details answer and the branch list both affect the dropdown. This test forces the list to
// land first, so a details answer that rebuilt the dropdown from the chosen branch alone would
// lose the other entries.
TEST_F(RepoPageTest, TheBranchDropdownOffersEveryBranchWhicheverRefreshAnswerLandsFirst)
{
    show();
    set_tab(kCodeTab);
    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch("feature/retry-budget", cx); });
    settle();
    // The branch list lands while the details are held, so the details answer comes last.
    auto details = backend().hold("GET", "/github/repos/acme/widgets");
    GithubRepoPageHandle::refresh(t);
    ASSERT_TRUE(details.wait_until_requested());
    // Applies answers by hand until the branch list has landed, for about five seconds at most,
    // since settling would wait for the held details.
    for (int i = 0; i < 1000 && state().branches_loading; ++i) {
        gui::Dispatcher::current()->drain_foreground();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(state().branches_loading);
    details.release();
    settle();

    EXPECT_EQ(state().selected_branch, "feature/retry-budget") << "the refresh keeps the chosen branch";
    EXPECT_EQ(state().branch_select.selected_value(), "feature/retry-budget");
    click("github-repo-branch-select");
    std::vector<std::string> offered;
    // Row ids are numbered from 0 without gaps, so the first one not found ends the list.
    for (int i = 0; auto row = window->find("dropdown-select-item-" + std::to_string(i)); ++i)
        offered.push_back(row->text);
    // The entries are sorted, so "feature/retry-budget" comes before "main" although the backend
    // lists them the other way round.
    EXPECT_EQ(offered, (std::vector<std::string> { "feature/retry-budget", "main" }));
}

// The selected branch wins over the default, both are trimmed, and a blank one counts as absent.
// For example, "  " selected with default "main" gives "main", while a default of "  " with
// nothing selected gives no branch.
TEST_F(RepoPageTest, EffectiveBranch)
{
    struct Case {
        std::optional<std::string> selected;
        std::optional<std::string> default_branch; // none: no details
        std::optional<std::string> effective;
    };
    const Case cases[] = {
        { " dev ", "main", "dev" },
        { std::nullopt, " main ", "main" },
        { "  ", "main", "main" },
        { std::nullopt, "  ", std::nullopt },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    open_page();
    for (const Case& c : cases) {
        // Sets the two inputs directly, with no repository shown, so no load can overwrite them
        // between the cases. Resetting the details first keeps one case's default branch out of
        // the next.
        on_page([&](GithubRepoPage& page, auto&) {
            page.selected_branch = c.selected;
            page.repository_details.reset();
            if (c.default_branch) {
                page.repository_details.emplace();
                page.repository_details->default_branch = *c.default_branch;
            }
        });
        EXPECT_EQ(state().effective_branch(), c.effective) << c.selected.value_or("<none>");
    }
}

// Follows one page through branch switches on the Code, Pull Requests and README tabs. A switch
// fetches at once just what the active tab needs; other data waits until its tab is shown.
TEST_F(RepoPageTest, SwitchingBranchForgetsTheBranchsDataAndLoadsOnlyWhatTheTabShows)
{
    show();
    set_tab(kCodeTab);
    select("src/fetch.rs");
    take_requests();

    // The blanks are trimmed before the comparison, so " main " equals the current branch and
    // nothing is reset or fetched.
    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch(" main ", cx); });
    EXPECT_TRUE(take_requests().empty()) << "the selected branch again does nothing";

    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch("feature/retry-budget", cx); });
    settle();
    // No file request appears beside the tree: the selection belonged to the old branch and is
    // gone, as the next check confirms.
    EXPECT_EQ(take_requests(), (Requests { request("/trees/feature/retry-budget?recursive=1") }));
    EXPECT_EQ(state().code.selected_file, nullptr);
    EXPECT_EQ(state().branch_select.selected_value(), "feature/retry-budget");
    EXPECT_EQ(state().branches.size(), 2u) << "the list stays";

    set_tab(kPullRequestsTab);
    take_requests();
    on_page([](GithubRepoPage& page, auto& cx) { page.set_selected_branch("main", cx); });
    settle();
    EXPECT_TRUE(take_requests().empty()) << "nothing loads on the Pull Requests tab";
    set_tab(kReadmeTab);
    // The README had not been loaded for any branch yet, so showing its tab is what fetches it,
    // and for the branch chosen while another tab was active.
    EXPECT_EQ(take_requests(), (Requests { request("/readme?ref=main") }));
    EXPECT_FALSE(window->find("github-repo-readme-empty"));

    // Index 1 is "main", which is already selected, so this confirmation sends nothing. The
    // comparison of requests below covers both confirmations and expects just the one fetch for
    // the other branch.
    on_page([](GithubRepoPage& page, auto& cx) { page.confirm_branch_select(1, cx); });
    settle();
    EXPECT_EQ(state().selected_branch, "main") << "entries are sorted: main is second";
    on_page([](GithubRepoPage& page, auto& cx) { page.confirm_branch_select(0, cx); });
    settle();
    EXPECT_EQ(state().selected_branch, "feature/retry-budget");
    EXPECT_EQ(take_requests(), (Requests { request("/readme?ref=feature%2Fretry-budget") }))
        << "the ref is percent-encoded";
}

TEST_F(RepoPageTest, LoadFailuresShowTheirTexts)
{
    // An empty `id` marks a failure that is checked in the page's state instead of in a drawn
    // text.
    struct Case {
        const char* name;
        std::string route;
        int status;
        std::size_t tab;
        const char* id;
        const char* shown;
    };
    // In this order: each answer replaced stays replaced for the cases after it.
    const Case cases[] = {
        { "branches, signed out", "/github/repos/acme/widgets/branches", 401, kOverviewTab, "", "" },
        { "tree, signed out", "/github/repos/acme/widgets/trees/main", 401, kCodeTab, "github-repo-files-error",
            "Authentication required. Please sign in again." },
        { "README, other failure", "/github/repos/acme/widgets/readme", 500, kReadmeTab, "github-repo-readme-error",
            "unexpected status: 500 Internal Server Error" },
        { "details, signed out: the backend's own text", "/github/repos/acme/widgets", 401, kOverviewTab,
            "github-repo-details-error", "unauthorized" },
    };
    for (const Case& c : cases) {
        backend().respond(
            "GET", c.route, c.status, c.status == 401 ? R"({"error":"unauthorized"})" : R"({"error":"boom"})");
        // Showing the repository again reloads it from scratch, so the failure set just above is
        // met by a new request.
        show();
        set_tab(c.tab);
        if (*c.id)
            EXPECT_EQ(text(c.id), c.shown) << c.name;
        else
            EXPECT_EQ(state().branches_error, "Authentication required. Please sign in again.") << c.name;
    }
}

TEST_F(RepoPageTest, OverviewShowsTheRepositorysFacts)
{
    show();
    EXPECT_EQ(text("github-repo-full-name"), "acme/widgets");
    EXPECT_EQ(text("github-repo-description"), "Small, dependable building blocks for network clients.");
    EXPECT_EQ(text("github-repo-stars"), "Stars 1284");
    EXPECT_EQ(text("github-repo-open-issues"), "Open issues 23");
    EXPECT_EQ(text("github-repo-license"), "License: MIT License");
    EXPECT_EQ(text("github-repo-size"), "Size: 5.0 MB");
    // The expected date comes from the same formatter the application has, so the test checks
    // which date is shown and leaves its exact wording to that function.
    EXPECT_EQ(text("github-repo-last-push"), "Last push: " + format_long_date_opt("2025-03-05T16:40:00Z"));
    click("repo-open-homepage");
    click("repo-open-on-github");
    // The order of the addresses follows the order of the clicks, which ties each button to its
    // own address.
    EXPECT_EQ(t.platform().opened_urls,
        (std::vector<std::string> { "https://widgets.example.com", "https://github.com/acme/widgets" }));

    struct Case {
        const char* name;
        const char* fields; // JSON members replacing those of acme/gadgets
        const char* id;
        const char* shown; // null: not drawn
    };
    const Case cases[] = {
        { "no description", R"("description":null)", "github-repo-description", "No description provided." },
        { "blank description", R"("description":"   ")", "github-repo-description", "No description provided." },
        { "blank language", R"("language":"  ")", "github-repo-language", "Language: Unknown" },
        { "no license", R"("license":null)", "github-repo-license", "License: Unknown" },
        { "no push date", R"("pushed_at":null)", "github-repo-last-push", "Last push: —" },
        { "blank homepage: no button", R"("homepage":"  ")", "repo-open-homepage", nullptr },
        { "blank homepage: no line", R"("homepage":"  ")", "github-repo-homepage", nullptr },
        { "homepage button label trimmed", R"("homepage":" https://x.example ")", "repo-open-homepage",
            "https://x.example" },
        { "homepage line as stored", R"("homepage":" https://x.example ")", "github-repo-homepage",
            "Homepage:  https://x.example " },
    };
    for (const Case& c : cases) {
        // Replaces the answer before each show, so a case sees its own fields on top of the base
        // record and nothing from the case before.
        backend().respond("GET", "/github/repos/acme/gadgets", 200, gadgets_details(c.fields));
        show("acme", "gadgets");
        if (c.shown)
            EXPECT_EQ(text(c.id), c.shown) << c.name;
        else
            EXPECT_FALSE(window->find(c.id)) << c.name;
    }
}

// The buttons are still drawn and can be clicked for these addresses; what is checked is that the
// click opens nothing. Both rounds are covered by the single check at the end, as opened addresses
// accumulate.
TEST_F(RepoPageTest, HomepagesOpenOnlyOverHttp)
{
    // The raw string needs the delimiter x because the text contains `)"` after alert(1, which
    // would end a plain R"(...)" literal there.
    backend().respond("GET", "/github/repos/acme/gadgets", 200,
        gadgets_details(R"x("html_url":"javascript:alert(1)","homepage":"file:///etc/passwd")x"));
    show("acme", "gadgets");
    click("repo-open-homepage");
    click("repo-open-on-github");
    backend().respond("GET", "/github/repos/acme/gadgets", 200,
        gadgets_details(R"("html_url":"norla://github/acme/gadgets","homepage":"mailto:team@example.com")"));
    show("acme", "gadgets");
    click("repo-open-homepage");
    click("repo-open-on-github");
    EXPECT_TRUE(t.platform().opened_urls.empty());
}

// Calls the link handler directly. Its result tells the viewer whether the page took the link: a
// file path is taken even if the file is missing, while fragments, other sites and a bare "/" are
// left alone and the README tab stays active.
TEST_F(RepoPageTest, ReadmeLinksRouteIntoTheCodeTab)
{
    struct Case {
        const char* name;
        std::string link;
        bool tree_loaded;
        bool handled;
        std::size_t tab;
        std::optional<std::string> selected;
        std::optional<std::string> error;
    };
    // "src/fetch.rs#L3" selects "src/fetch.rs", so the fragment is not part of the path. A missing
    // file is reported when the tree is there to check against; when the tree still has to load,
    // the wish is dropped without an error.
    const Case cases[] = {
        { "relative, tree loaded", "docs/backoff.md", true, true, kCodeTab, "docs/backoff.md", std::nullopt },
        { "relative, tree not loaded yet", "src/fetch.rs#L3", false, true, kCodeTab, "src/fetch.rs", std::nullopt },
        { "the root alone names no file", "/", true, false, kReadmeTab, std::nullopt, std::nullopt },
        { "missing file, tree loaded", "docs/gone.md", true, true, kCodeTab, std::nullopt,
            "File not found: docs/gone.md" },
        { "missing file, tree not loaded", "docs/gone.md", false, true, kCodeTab, std::nullopt, std::nullopt },
        { "a fragment", "#usage", true, false, kReadmeTab, std::nullopt, std::nullopt },
        { "another site", "https://example.com/docs", true, false, kReadmeTab, std::nullopt, std::nullopt },
        { "an unsafe scheme", "javascript:alert(1)", true, false, kReadmeTab, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        show();
        set_tab(kReadmeTab);
        // Showing the repository has already loaded the tree, so it is removed again to produce
        // the state in which a path must wait as pending.
        if (!c.tree_loaded)
            on_page([](GithubRepoPage& page, auto& cx) { page.reset_code_state(cx); });
        bool handled = false;
        on_page([&](GithubRepoPage& page, auto& cx) {
            handled = page.handle_readme_gfm_link(c.link, window->window(), cx);
        });
        settle();
        EXPECT_EQ(handled, c.handled) << c.name;
        EXPECT_EQ(state().active_tab, c.tab) << c.name;
        EXPECT_EQ(state().code.selected_path, c.selected) << c.name;
        EXPECT_EQ(state().code.file_error, c.error) << c.name;
        // Once the page has settled, no path may still be waiting; a leftover one could open a
        // file the user no longer asked for when a later tree arrives.
        EXPECT_EQ(state().code.pending_path, std::nullopt) << c.name;
    }
    EXPECT_TRUE(t.platform().opened_urls.empty()) << "the viewer opens what the page leaves to it";
}

// A GitHub address of an issue turns into a repository plus an issue target: the page switches to
// the other repository, opens its Issues tab and remembers number 1.
TEST_F(RepoPageTest, ReadmeLinksToGithubOpenInsideTheApplication)
{
    show();
    set_tab(kReadmeTab);
    bool handled = false;
    on_page([&](GithubRepoPage& page, auto& cx) {
        handled = page.handle_readme_gfm_link("https://github.com/acme/gadgets/issues/1", window->window(), cx);
    });
    settle();
    EXPECT_TRUE(handled);
    EXPECT_EQ(state().repo, "gadgets");
    EXPECT_EQ(state().active_tab, kIssuesTab);
    EXPECT_EQ(state().pending_issue_number, 1u);
    EXPECT_EQ(path(), "/github/acme/gadgets");

    // Names that could steer a backend path are not GitHub names: left to the viewer.
    on_page([&](GithubRepoPage& page, auto& cx) {
        // Decoded, the name would read "../../x" and climb out of the repository's part of the
        // path. The page refuses the link and keeps showing the current repository.
        handled = page.handle_readme_gfm_link("https://github.com/acme/..%2F..%2Fx", window->window(), cx);
    });
    EXPECT_FALSE(handled);
    EXPECT_EQ(state().repo, "gadgets");

    // With Ctrl held the viewer opens the link itself.
    show();
    set_tab(kReadmeTab);
    // The handler reads the modifier state from the window, so the test presses Ctrl there instead
    // of passing it in. The link itself is one the page takes when Ctrl is up.
    window->window().dispatch_modifiers_changed({ gui::Modifiers { .control = true } });
    on_page([&](GithubRepoPage& page, auto& cx) {
        handled = page.handle_readme_gfm_link("docs/backoff.md", window->window(), cx);
    });
    EXPECT_FALSE(handled);
    EXPECT_EQ(state().active_tab, kReadmeTab);
}

TEST_F(RepoPageTest, CodeTabShowsFilesOnceAndFollowsTheTree)
{
    show();
    set_tab(kCodeTab);
    EXPECT_EQ(text("github-repo-code-empty"), "Select a file to view code");
    EXPECT_FALSE(window->find("github-repo-code-header"));
    take_requests();

    // The file's row exists only while its folder is open, so the folder has to be clicked first.
    click("github-repo-tree-row-src");
    click("github-repo-tree-row-src/fetch.rs");
    EXPECT_EQ(text("github-repo-code-file-name"), "fetch.rs");
    EXPECT_EQ(text("github-repo-code-file-directory"), "- src");
    EXPECT_FALSE(window->find("github-repo-code-markdown-preview")) << "no preview for Rust";
    select("README.md");
    EXPECT_FALSE(window->find("github-repo-code-file-directory")) << "a file at the root";
    select("src/fetch.rs");
    // Three selections cause two fetches: fetch.rs and README.md are each asked for once, and the
    // return to fetch.rs is served from the contents already held.
    EXPECT_EQ(take_requests().size(), 2u) << "each file fetched once";

    // Keys move the tree's selection; the file follows on the next frame, a folder does not.
    on_page([](GithubRepoPage& page, auto& cx) {
        page.code_tree_state.update(cx, [](kit::TreeState& tree, auto& tcx) { tree.select_item("src/retry.rs", tcx); });
    });
    settle();
    settle();
    EXPECT_EQ(state().code.selected_path, "src/retry.rs");
    // A folder has no content, so selecting one leaves the file that is already open in place.
    on_page([](GithubRepoPage& page, auto& cx) {
        page.code_tree_state.update(cx, [](kit::TreeState& tree, auto& tcx) { tree.select_item("docs", tcx); });
    });
    settle();
    settle();
    EXPECT_EQ(state().code.selected_path, "src/retry.rs");
}

// Guards against work that recurses once per folder: building, drawing or freeing a tree this deep
// that way would risk exhausting the stack. The tree is cut at 32 folders and the rest of the path
// becomes one row.
TEST_F(RepoPageTest, APathOfAHundredThousandLevelsShowsCutAndOpens)
{
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "a/";
    deep += "f.txt";
    backend().respond("GET", "/github/repos/acme/widgets/trees/main", 200,
        R"({"sha": "t1", "truncated": false, "tree": [
              {"path": ")"
            + deep + R"(", "mode": "100644", "type": "blob", "sha": "d1", "size": 4},
              {"path": "README.md", "mode": "100644", "type": "blob", "sha": "r1", "size": 4}]})");
    show();
    set_tab(kCodeTab);
    EXPECT_EQ(
        text("github-repo-tree-cut-note"), "1 path goes deeper than 32 folders; past them, the rest of it is one row.");
    select(deep);
    EXPECT_EQ(state().code.selected_path, deep);
    const kit::TreeEntry* row = state().code_tree_state.read(t).selected_entry();
    ASSERT_TRUE(row);
    // The 32 folders shown take depths 0 to 31, which puts the combined row at depth 32. Its label
    // counts the folders folded into it: 100000 - 32 = 99968.
    EXPECT_EQ(row->depth, 32u);
    EXPECT_EQ(row->label(), "… (99968 more folders)/f.txt");
    // Only the label is shortened. The row's id keeps the full path, and so does the selection,
    // which is how the right file is opened.
    EXPECT_TRUE(window->find("github-repo-tree-row-" + deep));
    EXPECT_EQ(text("github-repo-code-file-name"), "f.txt");

    // A refresh frees the tree and builds it again.
    GithubRepoPageHandle::refresh(t);
    settle();
    EXPECT_EQ(state().code.selected_path, deep);
    // The entry is read afresh because the refresh replaced the tree, and `row` from before must
    // not be used any more.
    EXPECT_EQ(state().code_tree_state.read(t).selected_entry()->label(), "… (99968 more folders)/f.txt");
}

TEST_F(RepoPageTest, AFileNameWithLineBreaksShowsOnOneLine)
{
    // Inside the raw string, \r\n are JSON escapes, which the parser turns into a real carriage
    // return and line feed. The literal below holds those same two characters.
    backend().respond("GET", "/github/repos/acme/widgets/trees/main", 200,
        R"({"sha": "t1", "truncated": false, "tree": [
              {"path": "notes\r\nto self.md", "mode": "100644", "type": "blob", "sha": "n1", "size": 4}]})");
    show();
    set_tab(kCodeTab);
    // The row's id keeps the line breaks because it is the real path; the label drops them without
    // putting a space in their place, hence "notesto".
    EXPECT_EQ(text("github-repo-tree-row-notes\r\nto self.md"), "notesto self.md");
}

// Separates two outcomes that both show an error text: a request that failed, which is retried on
// the next selection, and a successful answer without text, which is remembered.
TEST_F(RepoPageTest, ContentFailuresAndMissingTexts)
{
    // These routes include the query, since the files share one path and are told apart by their
    // `path` parameter, in which the slash is encoded as %2F.
    const std::string fetch_rs = "/github/file?org=acme&repo=widgets&path=src%2Ffetch.rs&ref=main";
    const std::string retry_rs = "/github/file?org=acme&repo=widgets&path=src%2Fretry.rs&ref=main";
    backend().respond("GET", fetch_rs, 500, R"({"error":"boom"})");
    backend().respond("GET", retry_rs, 200, R"({"content":null})");
    show();
    set_tab(kCodeTab);
    select("src/fetch.rs");
    EXPECT_EQ(text("github-repo-code-file-error"), "Failed to load file contents");
    select("src/retry.rs");
    EXPECT_EQ(text("github-repo-code-file-error"), "File contents unavailable");
    take_requests();
    // The other file was selected in between, so this is a real change of selection and not a
    // repeated click on the current file.
    select("src/fetch.rs");
    EXPECT_EQ(take_requests(), Requests { "GET " + fetch_rs }) << "a failure is not cached: asked again";
    select("src/retry.rs");
    EXPECT_EQ(text("github-repo-code-file-error"), "File contents unavailable");
    EXPECT_TRUE(take_requests().empty()) << "a missing text is cached";
}

TEST_F(RepoPageTest, PreviewsOfMarkdownAndSvg)
{
    show();
    set_tab(kCodeTab);
    select("assets/logo.svg");
    click("repo-code-markdown-preview");
    EXPECT_TRUE(state().code.preview_enabled);
    EXPECT_TRUE(window->find("github-repo-code-svg-preview"));
    // Remembers the text the preview was made from, so the check after another draw can tell that
    // it was not replaced.
    const auto source = state().code.svg_preview_source;
    ASSERT_TRUE(source);
    ASSERT_TRUE(state().code.svg_preview);
    // The preview holds one of two things: an image when the rendering worked, or the error text
    // when it did not. The end of the test covers the second.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const gui::Image>>(*state().code.svg_preview));
    window->draw();
    EXPECT_EQ(state().code.svg_preview_source, source) << "one render per text";

    select("docs/backoff.md");
    EXPECT_TRUE(state().code.preview_enabled) << "Markdown after SVG keeps the preview";
    EXPECT_EQ(text("github-repo-code-markdown-preview-text"), "Backoff Requests are retried with exponential backoff.");
    select("src/fetch.rs");
    // The preview stays on between two files that can both be previewed and is switched off by one
    // that cannot, so the SVG further down needs its button clicked again.
    EXPECT_FALSE(state().code.preview_enabled);

    // Plants a broken SVG in the cache of contents. Clearing the selected file and path as well
    // makes the following `select` a new selection, which then takes the planted text instead of
    // the good one loaded earlier.
    on_page([](GithubRepoPage& page, auto&) {
        page.code.file_contents["assets/logo.svg"] = std::string("<svg");
        page.code.selected_file.reset();
        page.code.selected_path.reset();
    });
    select("assets/logo.svg");
    click("repo-code-markdown-preview");
    ASSERT_TRUE(state().code.svg_preview);
    EXPECT_TRUE(std::holds_alternative<std::string>(*state().code.svg_preview)) << "the renderer's error text";
}

TEST_F(RepoPageTest, PaletteActionsOnThisPage)
{
    struct PrCall {
        std::string owner, repo;
        std::uint64_t number;
        GithubPrBackTarget back;
    };
    // The installed handle refers to this vector, so it has to outlive the actions run below.
    std::vector<PrCall> pr_calls;
    auto install_pr_handle = [&] {
        t.app().set_global(GithubPrDetailsPageHandle {
            .show_fn = [&](const std::string& owner, const std::string& repo, std::uint64_t number,
                           const GithubPrBackTarget& back, const GithubPrOpenTarget&, gui::App&) {
                pr_calls.push_back({ owner, repo, number, back });
            } });
    };
    // The page is open with no repository on it, which is the state the first recorded call needs:
    // its back target must be empty.
    open_page({ 1200, 720 });
    install_pr_handle();
    EXPECT_TRUE(run_palette_action(CommandPalettePageKind::GithubRepo,
        Action { Action::OpenGithubPullRequest { .owner = "acme", .repo = "widgets", .number = 42 } }));
    show();
    EXPECT_TRUE(run_palette_action(CommandPalettePageKind::GithubRepo,
        Action { Action::OpenGithubPullRequest { .owner = "acme", .repo = "widgets", .number = 7 } }));
    ASSERT_EQ(pr_calls.size(), 2u);
    EXPECT_EQ(pr_calls[0].back, std::nullopt) << "no repository shown yet: nowhere to return";
    EXPECT_EQ(pr_calls[1].back, (GithubPrBackRepo { "acme", "widgets" }));

    EXPECT_TRUE(run_palette_action(CommandPalettePageKind::GithubRepo,
        Action { Action::OpenGithubRepository { .owner = "acme", .repo = "gadgets" } }));
    EXPECT_EQ(state().repo, "gadgets");
    EXPECT_EQ(path(), "/github/acme/gadgets");
    // The target and the number together become an issue target, so the page returns to
    // acme/widgets with its Issues tab active and issue 17 pending.
    EXPECT_TRUE(run_palette_action(CommandPalettePageKind::GithubRepo,
        Action { Action::OpenGithubRepository { .owner = "acme",
            .repo = "widgets",
            .target = ui::command_palette::GithubUrlTarget::Issues,
            .number = 17 } }));
    EXPECT_EQ(state().active_tab, kIssuesTab);
    EXPECT_EQ(state().pending_issue_number, 17u);

    // An action the page does not handle comes back as an error with a marker text, which sets it
    // apart from an action that was carried out.
    auto left = run_palette_action(CommandPalettePageKind::GithubRepo, Action { Action::GoToGit {} });
    EXPECT_EQ(left, std::unexpected(std::string("<left to the shell>"))) << "global commands stay the shell's";
}

TEST_F(RepoPageTest, FileSearchOffersTheTreeOnTheCodeTabAndPicksAFile)
{
    show();
    // The tree has already been loaded on the Overview, so the empty offer is due to the active
    // tab and not to missing data.
    EXPECT_TRUE(state().code_file_search().entries.empty()) << "only on the Code tab";
    set_tab(kCodeTab);
    palette::PageFileSearch offer = state().code_file_search();
    EXPECT_TRUE(offer.sort);
    EXPECT_EQ(offer.entries.size(), state().code.files_by_path.size());
    ASSERT_TRUE(offer.on_open);
    // The callback answers at once whether the palette may close, while the file is still loading;
    // the selection and the focus are checked after settling.
    auto accepted = (*offer.on_open)("src/retry.rs", window->window(), t);
    settle();
    EXPECT_TRUE(accepted) << "the palette closes";
    EXPECT_EQ(state().code.selected_path, "src/retry.rs");
    EXPECT_TRUE(state().code_editor.read(t).focus_handle().is_focused(window->window()));
    // The offer can be older than the tree, for example after a refresh, so a path may have
    // vanished. The callback still accepts it, and the file on display stays.
    EXPECT_TRUE((*offer.on_open)("gone.rs", window->window(), t)) << "a path no longer there closes it too";
    settle();
    EXPECT_EQ(state().code.selected_path, "src/retry.rs");

    // Runs the whole way from the window's action to the open dialog, where the checks above used
    // the page's offer directly.
    window->dispatch_action(ShowFileSearch {});
    settle();
    EXPECT_TRUE(dialog_open());
}

} // namespace
} // namespace workspace::github_repo_page
