/*
 * Drives the pull request details page against a scripted backend and checks what it fetches,
 * keeps, draws and records as breadcrumbs. A test scripts or holds answers first, then shows or
 * refreshes a pull request, lets the pending work finish with settle(), and compares the page's
 * state, the window's text or the recorded requests. An answer has to be scripted before the
 * action that asks for it. While an answer is held, a test must neither settle nor use the
 * window's parking lookups, since both wait for that answer; it draws or drains by hand until the
 * release.
 */
#include "pages/github_pr_details_page/github_pr_details_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/actions/actions.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

// Requests a refresh makes on either tab. The refresh test adds the tab's own paths and compares
// the whole set, so an unexpected request fails it just as a missing one does.
const std::set<std::string> kCommonRefresh = { "GET /github/pr/42", "GET /github/pr/42/merge-readiness",
    "GET /github/pr/42/commits", "GET /github/pr/42/checks" };

// The paths are gathered in a set, so this pins which endpoints a first load reads, not how often
// it reads each.
TEST_F(PrPageTest, LoadFetchesEveryPartAndShowsThem)
{
    show_pull_request();
    EXPECT_EQ(take_request_paths(),
        (std::set<std::string> { "GET /github/pr/42", "GET /github/pr/42/issue-comments",
            "POST /github/pr/filter-options", "GET /github/pr/42/reviews", "GET /github/pr/42/comments",
            "GET /github/pr/42/commits", "GET /github/pr/42/checks", "GET /github/pr/42/merge-readiness",
            "GET /github/pr/42/files", "GET /github/file" }))
        << "the file of a review thread is read for its code snippet";

    const auto& page = state();
    ASSERT_TRUE(page.record().details);
    EXPECT_EQ(page.current_pr(), (CurrentPrContext { "acme", "widgets", 42 }));
    EXPECT_FALSE(page.record().commits.empty());
    // The index by sha must cover the whole list: equal sizes mean that no commit was left out and
    // that no two shared a key.
    EXPECT_EQ(page.record().commits_by_sha.size(), page.record().commits.size());
    EXPECT_TRUE(page.record().checks);
    EXPECT_TRUE(page.record().merge_readiness);
    EXPECT_FALSE(page.changes_tab().state().changed_files.empty());
    EXPECT_FALSE(page.is_refreshing());
    EXPECT_FALSE(page.people().options_loading());
    // Walks neighbouring pairs and stops one short of the end, so three commits give the pairs 0-1
    // and 1-2. Times are compared as text, and a commit without a time counts as the empty string,
    // which sorts last in a newest-first list.
    for (const auto* commit = page.record().commits.data();
         commit + 1 < page.record().commits.data() + page.record().commits.size(); ++commit)
        EXPECT_GE(commit->committed_at.value_or(""), (commit + 1)->committed_at.value_or("")) << "newest first";

    EXPECT_EQ(text("pr-title"), page.record().details->title);
    EXPECT_EQ(text("pr-number"), "#42");
    EXPECT_EQ(text("pr-changes-badge"), std::to_string(page.record().details->changed_files));
    EXPECT_EQ(Router::pathname(t), "/github/acme/widgets/pull/42");
    for (const char* crumb : { "Load pull request started", "Load PR details succeeded", "Load PR reviews succeeded",
             "Load PR comments succeeded", "Load PR issue comments succeeded", "Load PR checks succeeded" })
        EXPECT_TRUE(has_breadcrumb("github.pr", crumb)) << crumb;
}

// Both cases run on one page without a new load between them, so the second refresh starts from
// what the first one left behind.
TEST_F(PrPageTest, RefreshFetchesWhatTheActiveTabShows)
{
    // A tab and the requests its refresh makes on top of kCommonRefresh.
    struct Case {
        std::size_t tab;
        std::set<std::string> extra;
    };
    const Case cases[] = {
        { kOverviewTab,
            { "GET /github/pr/42/issue-comments", "GET /github/pr/42/reviews", "GET /github/pr/42/comments",
                "POST /github/pr/filter-options" } },
        // The reload forgets the file contents, so the selected file (the tree's first,
        // an image) and the file of a review thread are fetched again.
        { kChangesTab,
            { "GET /github/pr/42/comments", "GET /github/pr/42/files", "GET /github/file/asset", "GET /github/file" } },
    };
    show_pull_request();
    for (const Case& c : cases) {
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.set_active_tab(c.tab, window->window(), cx); });
        settle();
        // Switching to a tab may fetch things of its own. Settling and then emptying the record
        // here leaves just the refresh's requests for the comparison below.
        take_request_paths();
        GithubPrDetailsPageHandle::refresh(t);
        settle();
        std::set<std::string> expected = kCommonRefresh;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(take_request_paths(), expected) << "tab " << c.tab;
        EXPECT_TRUE(state().record().details);
    }
}

// The selection goes through two states: dropped as soon as the refresh starts, and restored by
// path once the new file list has arrived.
TEST_F(PrPageTest, RefreshOnChangesReselectsTheSelectedFile)
{
    show_pull_request({ .open_changes = true });
    std::string path;
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        auto first = p.changes_tab().state().changed_files.begin();
        // Copied out, because the refresh replaces the file list this entry belongs to.
        path = first->first;
        p.changes_tab().set_selected_file(p, first->second, cx);
    });
    GithubPrDetailsPageHandle::refresh(t);
    // Read before settle(), while the reload is still under way. After settling, the flag and the
    // empty selection could no longer be observed.
    EXPECT_TRUE(state().changes_tab().state().files_loading);
    EXPECT_FALSE(state().changes_tab().state().selected_file_path);
    settle();
    EXPECT_EQ(state().changes_tab().state().selected_file_path, path);
}

// Each part keeps its own error, so two failing reads must leave the details and the commits in
// place. The two failures differ in status to cover both ways of reporting: 401 as an expected
// error, 500 as a real one.
TEST_F(PrPageTest, APartThatFailsLeavesTheOthersShown)
{
    // Both failures are scripted before the page is shown, since the first load already asks for
    // these paths.
    backend().respond("GET", "/github/pr/42/checks", 500, R"({"error":"boom"})");
    backend().respond("GET", "/github/pr/42/reviews", 401, R"({"error":"unauthorized"})");
    show_pull_request();
    const auto& page = state();
    EXPECT_TRUE(page.record().details);
    EXPECT_FALSE(page.record().commits.empty());
    EXPECT_FALSE(page.record().checks);
    // For checks the error shown is the "error" field of the answer's body, not the status line.
    EXPECT_EQ(page.record().checks_error, "boom");
    EXPECT_EQ(page.record().reviews_error, "unauthorized");
    EXPECT_FALSE(page.is_refreshing());
    // The unauthorized answer is an expected error; the server error is not.
    const auto expected = breadcrumbs("app.expected_error");
    // Matched by prefix, so whatever follows the part's name in the breadcrumb does not matter.
    EXPECT_TRUE(std::ranges::any_of(expected, [](const std::string& c) { return c.starts_with("github.pr.reviews"); }));
    EXPECT_FALSE(std::ranges::any_of(expected, [](const std::string& c) { return c.starts_with("github.pr.checks"); }));
    EXPECT_TRUE(has_breadcrumb("github.pr", "Load PR checks failed"));
}

TEST_F(PrPageTest, AFailedDetailsLoadShowsItsErrorWhileTheRestLoads)
{
    backend().respond("GET", "/github/pr/42", 503, R"({"error":"service unavailable"})");
    show_pull_request();
    EXPECT_FALSE(state().record().details);
    // Unlike the checks error, the details error is built from the status line; the body's
    // "service unavailable" text is not what is shown.
    EXPECT_EQ(state().record().details_error, "unexpected status: 503 Service Unavailable");
    EXPECT_FALSE(state().record().commits.empty());
    EXPECT_FALSE(state().record().issue_comments.empty());
    EXPECT_EQ(text("pr-details-error"), "unexpected status: 503 Service Unavailable");
}

// Fixes, part by part, what survives a failed refresh. Details and checks are cleared, while
// commits, reviews, conversation and review comments keep their last good content beside the new
// error.
TEST_F(PrPageTest, AFailedRefreshKeepsOrDropsWhatTheRulesSay)
{
    // The answers' body says "down", yet the errors compared with this string carry the status
    // line.
    const std::string kDown = "unexpected status: 500 Internal Server Error";
    show_pull_request();
    // Without a filter in place, the check that it outlives the failure would have nothing to look
    // at.
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(p.record().commits.front().sha, cx); });
    settle();
    // Scripted only after the first load succeeded, so there is earlier content to keep or drop.
    // Merge readiness is left answering normally.
    for (const char* path : { "/github/pr/42", "/github/pr/42/commits", "/github/pr/42/checks", "/github/pr/42/reviews",
             "/github/pr/42/issue-comments", "/github/pr/42/comments" })
        backend().respond("GET", path, 500, R"({"error":"down"})");
    GithubPrDetailsPageHandle::refresh(t);
    settle();
    const auto& page = state();
    EXPECT_FALSE(page.record().details) << "details go";
    EXPECT_EQ(page.record().details_error, kDown);
    EXPECT_FALSE(page.record().commits.empty()) << "commits stay";
    // The old commit list stays, so the commit the filter names is still in it.
    EXPECT_TRUE(page.record().commit_filter) << "and so does their filter";
    EXPECT_EQ(page.record().commits_error, kDown);
    EXPECT_FALSE(page.record().checks) << "checks go";
    EXPECT_FALSE(page.record().reviews.empty()) << "reviews stay";
    EXPECT_FALSE(page.record().issue_comments.empty()) << "conversation stays";
    EXPECT_FALSE(page.record().review_comments.empty()) << "review comments stay";
    EXPECT_EQ(page.record().reviews_error, kDown);
    EXPECT_FALSE(page.is_refreshing());
    EXPECT_TRUE(has_breadcrumb("github.pr", "Refresh PR commits failed"));
}

// A filter whose commit vanished from a successful commits answer has to go, which changes the set
// of files to show. The file list is therefore read again, and the user's file is found in it by
// path.
TEST_F(PrPageTest, ACommitFilterDroppedByARefreshReloadsTheFilesKeepingThePath)
{
    show_pull_request({ .open_changes = true });
    // The filter is set and settled before a file is picked, because choosing a commit loads
    // another file list and the pick has to come from that one.
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.select_commit_filter(std::string(test_support::world::kFirstCommitSha), cx);
    });
    settle();
    std::string path;
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        auto first = p.changes_tab().state().changed_files.begin();
        path = first->first;
        p.changes_tab().set_selected_file(p, first->second, cx);
    });
    // The branch was pushed anew without the chosen commit.
    const auto commits = edited_answer("/github/pr/42/commits", [](nlohmann::json& body) {
        // erase() returns the iterator after the removed element, so the loop steps forward by
        // itself only when it keeps a commit. Advancing after an erase as well would skip one.
        auto& list = body["commits"];
        for (auto it = list.begin(); it != list.end();)
            it = (*it)["sha"] == std::string(test_support::world::kFirstCommitSha) ? list.erase(it) : it + 1;
    });
    backend().respond("GET", "/github/pr/42/commits", commits.status, commits.body);
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_commits_for_current_pull_request(cx); });
    // Empties the record before settle() applies the commits answer. The files request found
    // afterwards is then the reload caused by the dropped filter, not one left over from the steps
    // above.
    take_request_paths();
    settle();
    EXPECT_FALSE(state().record().commit_filter);
    EXPECT_TRUE(take_request_paths().contains("GET /github/pr/42/files"));
    EXPECT_EQ(state().changes_tab().state().selected_file_path, path);
}

// Holds one read at a time and asks whether the page counts as refreshing. The answer depends on
// the tab in view: a held conversation read counts on the Overview but not on Changes, and a held
// details read counts on neither.
TEST_F(PrPageTest, IsRefreshingFollowsTheFlagsOfTheTabInView)
{
    using Page = GithubPrDetailsPage;
    // The path to hold, the call that starts its read, and the expected answer on each of the two
    // tabs.
    struct Case {
        const char* path; // the part's read, held while the answer is checked
        std::function<void(Page&, gui::Context<Page>&)> refresh;
        bool overview, changes;
    };
    const Case cases[] = {
        { "/github/pr/42/checks", [](Page& p, auto& cx) { p.refresh_checks_for_current_pull_request(cx); }, true,
            true },
        { "/github/pr/42/commits", [](Page& p, auto& cx) { p.refresh_commits_for_current_pull_request(cx); }, true,
            true },
        { "/github/pr/42/merge-readiness",
            [](Page& p, auto& cx) { p.fetch_merge_readiness_for_context("acme", "widgets", 42, cx); }, true, true },
        { "/github/pr/42/issue-comments",
            [](Page& p, auto& cx) { p.refresh_issue_comments_for_current_pull_request(cx); }, true, false },
        { "/github/pr/42/reviews",
            [](Page& p, auto& cx) { p.refresh_reviews_for_current_pull_request(MarkLoading::Yes, cx); }, true, false },
        { "/github/pr/42/comments", [](Page& p, auto& cx) { p.refresh_review_comments_for_current_pull_request(cx); },
            true, true },
        { "/github/pr/42", [](Page& p, auto& cx) { p.refresh_pull_request_details_for_current_context(cx); }, false,
            false },
    };
    show_pull_request();
    // Seven parts on two tabs make fourteen checks, each with its own hold.
    for (const Case& c : cases)
        for (std::size_t tab : { kOverviewTab, kChangesTab }) {
            on_page([&](Page& p, auto& cx) { p.set_active_tab(tab, window->window(), cx); });
            // Reads started by the tab switch must be over before the hold, or they could set the
            // refreshing flag themselves and hide what the held part does.
            settle();
            auto held = backend().hold("GET", c.path);
            on_page([&](Page& p, auto& cx) { c.refresh(p, cx); });
            // An assertion, not an expectation: if the request never arrives, the flag checked
            // next would say nothing about this part.
            ASSERT_TRUE(held.wait_until_requested()) << c.path;
            EXPECT_EQ(GithubPrDetailsPageHandle::is_refreshing(t), tab == kOverviewTab ? c.overview : c.changes)
                << c.path << " on tab " << tab;
            // Released before settle(), which would otherwise wait for the held answer. It also
            // leaves the page idle for the next combination.
            held.release();
            settle();
        }

    // The Changes tab's own reads while they run: its file list, then a file's texts.
    backend().respond("GET", "/github/pr/42/files", 200,
        R"({"files": [{"filename": "a.txt", "status": "added"}, {"filename": "b.txt", "status": "added"}]})");
    // Loads the pull request again so that the two-file list scripted above takes effect.
    show_pull_request();
    click("tab-1");
    ASSERT_FALSE(GithubPrDetailsPageHandle::is_refreshing(t));
    auto files = backend().hold("GET", "/github/pr/42/files");
    // Choosing a commit filter is what makes the Changes tab read its file list again, now into
    // the hold.
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.select_commit_filter(std::string(test_support::world::kFirstCommitSha), cx);
    });
    EXPECT_TRUE(GithubPrDetailsPageHandle::is_refreshing(t)) << "files";
    // A click would settle, which waits for the held list.
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.set_active_tab(kOverviewTab, window->window(), cx); });
    EXPECT_FALSE(GithubPrDetailsPageHandle::is_refreshing(t)) << "files, on the Overview";
    files.release();
    settle();
    click("tab-1");
    ASSERT_FALSE(GithubPrDetailsPageHandle::is_refreshing(t));
    // Picks whichever of the two files is not selected, so that the selection really changes: with
    // "a.txt" selected it gives "b.txt", and with anything else, or nothing, "a.txt".
    const std::string other = state().changes_tab().state().selected_file_path == "a.txt" ? "b.txt" : "a.txt";
    auto texts = backend().hold("GET", "/github/file");
    // Selecting the other file asks for its texts, which the hold keeps under way for the check
    // that follows.
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, other, cx); });
    EXPECT_TRUE(GithubPrDetailsPageHandle::is_refreshing(t)) << "file";
    texts.release();
    settle();
    EXPECT_FALSE(GithubPrDetailsPageHandle::is_refreshing(t));
}

// Three ways into the same pull request differ in what they carry over. Opening with a target sets
// tab and back target, a reload keeps both but drops the pending comment link, and a plain show
// resets both.
TEST_F(PrPageTest, TheHandleShowsKeepsTheBackTargetAndReloadKeepsTheTab)
{
    show_pull_request({ .review_comment_id = 7 }, resolve_pr_back_target("acme", "widgets"));
    EXPECT_EQ(state().active_tab(), kChangesTab) << "a review comment opens the Changes tab";
    EXPECT_EQ(state().changes_tab().state().pending_review_comment_link, 7u);
    EXPECT_EQ(state().back_target(), (GithubPrBackRepo { "acme", "widgets" }));

    take_request_paths();
    // The checks right after this run before settle(), so they see the emptied record while the
    // new load is still on its way.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.reload_current_pull_request(cx); });
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_FALSE(state().record().details) << "a reload starts from scratch";
    EXPECT_FALSE(state().changes_tab().state().pending_review_comment_link);
    settle();
    // A refresh on the Changes tab does not read the conversation; a reload does, because it
    // fetches everything again whatever tab is in view.
    EXPECT_TRUE(take_request_paths().contains("GET /github/pr/42/issue-comments"));
    EXPECT_EQ(state().back_target(), (GithubPrBackRepo { "acme", "widgets" })) << "a load keeps the back target";

    show_pull_request();
    EXPECT_EQ(state().active_tab(), kOverviewTab);
    EXPECT_FALSE(state().back_target());
    EXPECT_EQ(NavigationHistory::entries(t).size(), 1u) << "showing the same pull request again adds nothing";
}

// The diff settings are read at the moment the Changes tab is opened, not when the pull request
// loads. Split view makes this visible: it is true in the settings, false after the load, and true
// again after the click.
TEST_F(PrPageTest, SwitchingTabsReplacesThePathAndCopiesTheSettings)
{
    t.app().set_global(config::AppSettings { .split_diff_view = true, .hide_whitespace = false });
    show_pull_request();
    EXPECT_FALSE(state().changes_tab().state().split_diff_view) << "a load turns split view off";
    // The settings change while the Overview is shown.
    t.app().set_global(config::AppSettings { .split_diff_view = true, .hide_whitespace = true });
    // Taken before the click, to show that the switch replaces the current route instead of
    // pushing a new one.
    const auto history = NavigationHistory::entries(t);
    click("tab-1");
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_EQ(Router::pathname(t), "/github/acme/widgets/pull/42/changes");
    EXPECT_EQ(NavigationHistory::entries(t), history) << "no history entry";
    EXPECT_TRUE(state().changes_tab().state().split_diff_view);
    EXPECT_TRUE(state().changes_tab().state().hide_whitespace);
    EXPECT_TRUE(has_breadcrumb("github.pr", "Changed PR tab"));

    // Changes is the last tab, with index 1, so moving on to the next wraps round to the Overview
    // at index 0.
    window->dispatch_action(NextPageTab {});
    settle();
    EXPECT_EQ(state().active_tab(), kOverviewTab);
    EXPECT_EQ(Router::pathname(t), "/github/acme/widgets/pull/42");
}

// The telemetry data grows with the page: with nothing loaded it holds the tab index alone, and
// owner, repo, number, file and commit join it once they exist.
TEST_F(PrPageTest, TelemetryContextMergesUnderTheCallersKeys)
{
    open_page();
    EXPECT_EQ(state().sentry_pr_data(), (sentry_context::Data { { "active_tab", 0 } }));
    show_pull_request({ .open_changes = true });
    // The commit filter comes first and is settled, since it replaces the file list from which the
    // file is then selected.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(p.record().commits.front().sha, cx); });
    settle();
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.changes_tab().set_selected_file(p, p.changes_tab().state().changed_files.begin()->second, cx);
    });
    const auto data = state().sentry_pr_data();
    for (const char* key : { "owner", "repo", "number", "selected_file", "selected_commit_sha", "active_tab" })
        EXPECT_TRUE(data.contains(key)) << key;
    EXPECT_EQ(data.at("number"), 42);

    record_breadcrumbs();
    state().add_pr_breadcrumb("Probe", { { "number", 7 } });
    const auto crumbs = breadcrumbs("github.pr");
    ASSERT_FALSE(crumbs.empty());
    EXPECT_EQ(crumbs.back(), "Probe");
}

// The login is taken exactly as the account holds it, without trimming, and a missing one gives no
// value instead of falling back to another field.
TEST_F(PrPageTest, CurrentGithubLoginComesOnlyFromTheAccountsLogin)
{
    struct Case {
        AuthState state;
        std::optional<std::string> expected;
    };
    // Builds a signed-in state in which login and display name can differ, so that a mix-up of the
    // two shows.
    auto signed_in = [](std::optional<std::string> login, std::string name) {
        User user;
        user.github_login = std::move(login);
        user.name = std::move(name);
        return AuthState(AuthAuthenticated { user });
    };
    const Case cases[] = {
        { AuthUnknown {}, std::nullopt }, { AuthUnauthenticated {}, std::nullopt },
        { signed_in(" mira-dev ", "Mira"), " mira-dev " },
        { signed_in(std::nullopt, "octocat"), std::nullopt }, // a display name is never a login
    };
    for (const Case& c : cases) {
        AuthStateStore::set(t, c.state);
        EXPECT_EQ(GithubPrDetailsPage::current_github_login(t), c.expected);
    }
}

// Three kinds of link are handled without leaving the page: a commit of this pull request sets the
// filter, another pull request loads in place, and an attachment goes to the backend.
TEST_F(PrPageTest, LinksInTheDescriptionRouteInsideThePage)
{
    show_pull_request();
    // The last commit is the oldest, as the list runs from newest to oldest. The link below
    // carries only its first eight characters, while the filter must end up with the full sha, so
    // the short form has to be looked up in the loaded commits.
    const std::string sha = state().record().commits.back().sha;
    bool handled = false;
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.handle_gfm_link("https://github.com/acme/widgets/commit/" + sha.substr(0, 8), window->window(), cx);
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_EQ(state().record().commit_filter, sha);
    settle();

    // Saved before the next link, because loading number 41 in place must leave both the route and
    // the history as they are, even though the page now shows another pull request.
    const auto history = NavigationHistory::entries(t);
    const std::string path = Router::pathname(t);
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.handle_gfm_link("https://github.com/acme/widgets/pull/41", window->window(), cx);
    });
    EXPECT_TRUE(handled);
    EXPECT_EQ(state().current_pr(), (CurrentPrContext { "acme", "widgets", 41 }))
        << "another pull request loads in place";
    EXPECT_EQ(Router::pathname(t), path);
    EXPECT_EQ(NavigationHistory::entries(t), history);
    settle();

    // Cleared so that a request found afterwards can only come from following the attachment link.
    backend().clear_requests();
    on_page([&](GithubPrDetailsPage& p, auto& cx) {
        handled = p.handle_gfm_link(
            "https://github.com/user-attachments/assets/0a1b2c3d-1111-2222-3333-444455556666", window->window(), cx);
    });
    EXPECT_TRUE(handled) << "attachments resolve through the backend";
    settle();
    EXPECT_FALSE(backend().requests().empty());
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

TEST_F(PrPageTest, TheOverviewShowsTheSummaryAndTheTimeline)
{
    // A tall window, so that the first timeline rows are drawn and can be clicked.
    open_page({ 1100, 1600 });
    show_pull_request();
    const auto& page = state();
    ASSERT_FALSE(page.overview_timeline().empty());
    EXPECT_EQ(text("pr-overview-author"), "mira-dev");
    EXPECT_TRUE(window->find("pr-description").has_value());

    // The first entry has no connector above its marker: its frame is the topmost entry.
    const auto& first = page.overview_timeline().front();
    // The fatal check guards the std::get below, which throws if the entry holds another kind of
    // event.
    ASSERT_TRUE(std::holds_alternative<api::GithubPullRequestCommit>(first));
    const std::string sha = std::get<api::GithubPullRequestCommit>(first).sha;
    click("github-pr-overview-timeline-commit-row-" + sha);
    EXPECT_EQ(state().active_tab(), kChangesTab) << "a commit row opens the Changes tab on that commit";
    EXPECT_EQ(state().record().commit_filter, sha);
}

// A login is data from outside and may hold line breaks or direction controls. The row must turn
// them into harmless characters, or it would grow by a line or show its text reordered.
TEST_F(PrPageTest, ACommitRowShowsItsAuthorOnOneLineWhateverTheLoginHolds)
{
    open_page({ 1100, 1600 });
    show_pull_request();
    const auto& first = state().overview_timeline().front();
    ASSERT_TRUE(std::holds_alternative<api::GithubPullRequestCommit>(first));
    const std::string sha = std::get<api::GithubPullRequestCommit>(first).sha;
    const std::string row = "github-pr-overview-timeline-commit-row-" + sha;
    // The height with an ordinary login is the yardstick; a login that broke the line would make
    // the row taller than this.
    const float height = window->find(row)->bounds.size.height;
    // A line feed, a carriage return with line feed, and the Unicode line separator each become
    // one space, so the two-character break does not yield two. The right-to-left override becomes
    // the replacement character, which keeps its presence visible.
    const std::pair<std::string, std::string> logins[] = {
        { "mira\ndev", "mira dev" },
        { "mira\r\ndev", "mira dev" },
        { "mira\u2028dev", "mira dev" },
        { "mira\u202Eved", "mira\uFFFDved" },
    };
    for (const auto& [login, shown_as] : logins) {
        const auto commits = edited_answer("/github/pr/42/commits", [&](nlohmann::json& body) {
            // Only the commit whose row is measured is changed. Author or committer may be
            // something other than an object, and indexing such a value by "login" could fail,
            // hence the check.
            for (auto& commit : body["commits"])
                if (commit["sha"] == sha)
                    for (const char* user : { "author", "committer" })
                        if (commit[user].is_object())
                            commit[user]["login"] = login;
        });
        backend().respond("GET", "/github/pr/42/commits", commits.status, commits.body);
        on_page([](GithubPrDetailsPage& page, auto& cx) { page.refresh_commits_for_current_pull_request(cx); });
        settle();
        EXPECT_FLOAT_EQ(window->find(row)->bounds.size.height, height) << login;
        const std::string shown = window->find(row)->text;
        EXPECT_NE(shown.find(shown_as), std::string::npos) << shown;
    }
}

// acme/widgets#42 with a title of 10 MB.
class PrPageLongTitleTest : public PrPageTest {
protected:
    // The backend has to get its huge title before the base class sets up the rest of the fixture.
    void SetUp() override
    {
        backend({ .inflated = { .title = 10'000'000 } });
        PrPageTest::SetUp();
    }
};

TEST_F(PrPageLongTitleTest, TheHeaderShowsAsMuchOfAHugeTitleAsATitleCanHold)
{
    show_pull_request();
    ASSERT_TRUE(state().record().details);
    const std::string title = text("pr-title");
    // The limit is in bytes and covers the ellipsis too, which takes three bytes in UTF-8. The
    // whole drawn text, not just the part cut from the title, must fit in it.
    EXPECT_LE(title.size(), github_shared::kShownTitleMaxBytes);
    EXPECT_TRUE(title.starts_with("Add retry budget to HTTP fetcher Add retry")) << title.substr(0, 40);
    EXPECT_TRUE(title.ends_with("\u2026"));
}

// Ownership is decided by comparing the comment author's login with the signed-in one; a comment
// without a user counts as someone else's and offers neither button.
TEST_F(PrPageTest, OnlyTheSignedInUsersCommentsOfferEditAndDelete)
{
    show_pull_request();
    window->resize({ 1400, 6000 }); // the whole conversation in view
    settle();
    for (const auto& comment : state().record().issue_comments) {
        const std::string id = std::to_string(comment.id);
        const bool own = comment.user && comment.user->login == test_support::world::kLogin;
        if (!window->find("pr-overview-conversation-0-" + id))
            continue; // not in view
        EXPECT_EQ(window->find("pr-overview-comment-edit-" + id).has_value(), own) << id;
        EXPECT_EQ(window->find("pr-overview-comment-delete-" + id).has_value(), own) << id;
    }
    // A comment write running disables every button, each at its place.
    auto held = backend().hold("POST", "/github/repos/acme/widgets/issues/42/comments");
    state().conversation().composer_input().update(t, [](kit::InputState& s, auto& cx) { s.set_value("Ship it", cx); });
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.conversation().submit_comment(p, cx); });
    ASSERT_TRUE(held.wait_until_requested());
    // Draws without waiting for background work, as an ordinary lookup would wait for the held
    // answer. For the same reason the loop below reads the records of the drawn frame directly.
    draw_without_parking(*window);
    std::size_t disabled = 0;
    for (const auto& comment : state().record().issue_comments) {
        if (auto* edit = window->window().find_record("pr-overview-comment-edit-" + std::to_string(comment.id))) {
            EXPECT_FALSE(edit->enabled) << comment.id;
            ++disabled;
        }
    }
    // The loop skips comments that have no button, so it would pass with none drawn at all. The
    // counter makes sure at least one was checked.
    EXPECT_GT(disabled, 0u);
    held.release();
    settle();
}

// Reply and Edit open a box in a card of the conversation; every control of the card keeps
// its place, so that a second click lands where the first did instead of on Delete.
TEST_F(PrPageTest, ReplyAndEditMoveNoControlOfTheirCard)
{
    show_pull_request();
    window->resize({ 1400, 6000 }); // the whole conversation in view
    settle();
    using Ids = std::vector<std::string>;
    // The first control is the one pressed, but the positions of all listed ones are compared.
    struct Case {
        const char* what;
        Ids controls; // of the card's row, the pressed one first
        std::string cancel; // the box's Cancel
    };
    // 5001 is the user's conversation comment; 9003 someone's thread; 9002 the user's reply
    // closing someone's thread.
    const Case cases[] = {
        { "Edit on one's own comment", { "pr-overview-comment-edit-5001", "pr-overview-comment-delete-5001" },
            "pr-overview-edit-cancel-5001" },
        { "Reply on someone's thread", { "pr-overview-comment-reply-9003" }, "pr-overview-reply-cancel-9003" },
        { "Reply on one's own reply",
            { "pr-overview-reply-action-9002", "pr-overview-reply-edit-9002", "pr-overview-reply-delete-9002" },
            "pr-overview-reply-composer-cancel-9002" },
        { "Edit on one's own reply",
            { "pr-overview-reply-edit-9002", "pr-overview-reply-delete-9002", "pr-overview-reply-action-9002" },
            "pr-overview-reply-edit-cancel-9002" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Positions are taken before the click and compared by id afterwards, the pressed control
        // included.
        std::map<std::string, gui::Bounds> before;
        for (const auto& id : c.controls) {
            auto found = window->find(id);
            ASSERT_TRUE(found) << id;
            before[id] = found->bounds;
        }
        click(c.controls.front());
        ASSERT_TRUE(window->find(c.cancel)) << "no box opened";
        for (const auto& [id, bounds] : before) {
            auto found = window->find(id);
            ASSERT_TRUE(found) << id << " went away";
            EXPECT_EQ(found->bounds, bounds) << id << " moved";
        }
        EXPECT_FALSE(window->find(c.controls.front())->enabled) << "a second press opens nothing";
        // Closes the box so that the next case starts from an undisturbed card; the last two cases
        // work on the same one.
        click(c.cancel);
    }
}

// In the window where tabs were found cut and in the smallest window the workspace allows:
// the wheel brings both tabs into view, a click selects each, and the Overview cuts no
// one-line text mid-word.
TEST_F(PrPageTest, EveryTabIsReachableInNarrowWindows)
{
    show_pull_request();
    for (gui::Size size : { gui::Size { 1000, 800 }, gui::Size { 820, 560 } }) {
        SCOPED_TRACE(size.width);
        window->resize(size);
        settle();
        // Changes comes first because the Overview is in view when each size starts, so both
        // clicks really switch tabs. Ending on the Overview also leaves that tab in place for the
        // check for cut texts.
        for (std::size_t tab : { kChangesTab, kOverviewTab }) {
            SCOPED_TRACE(tab);
            // The bar may reach past the window's edge. Only the part inside the window counts as
            // the place where a tab can be seen and clicked.
            const gui::Bounds bar = window->find("pr-details-tabs")->bounds.intersect({ { 0, 0 }, size });
            ASSERT_TRUE(wheel_tab_into_view("pr-details-tabs", tab, bar));
            click_at(*tab_of("pr-details-tabs", tab));
            EXPECT_EQ(state().active_tab(), tab);
        }
        EXPECT_EQ(texts_cut_sideways({ { 0, 0 }, size }, { window->find("pr-details-tabs")->bounds }),
            std::vector<std::string> {});
    }
}

// Rebuilding the entries on every frame would be wasted work and could upset the scroll position,
// so a frame without new data must reuse them.
TEST_F(PrPageTest, TheTimelineIsRebuiltOnlyWhenItsListsChange)
{
    show_pull_request();
    const std::size_t entries = state().overview_timeline().size();
    // The address of the entries stands in for their identity: the same buffer after a render
    // means the vector was not built anew.
    const auto* data = state().overview_timeline().data();
    on_page([](GithubPrDetailsPage&, auto& cx) { cx.notify(); });
    settle();
    EXPECT_EQ(state().overview_timeline().data(), data) << "a render alone does not rebuild it";
    // The list has two rows more than the timeline has entries, so five entries would give a count
    // of seven.
    EXPECT_EQ(state().timeline_list().count(), entries + 2);

    GithubPrDetailsPageHandle::refresh(t);
    settle();
    EXPECT_EQ(state().overview_timeline().size(), entries);
    EXPECT_EQ(state().timeline_list().count(), entries + 2) << "same count: the rows and the scroll position stay";
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

// Results are kept per link, keyed by the full URL with its line range, and a finished link is not
// asked for again even when it produced no code.
TEST_F(PrPageTest, CodeReferencesAreFetchedOncePerLink)
{
    show_pull_request();
    // The line range goes into the URL as well as the fields, so two references to the same file
    // with different ranges count as different links.
    auto reference = [](std::uint64_t start, std::uint64_t end) {
        gfm_markdown_viewer::GithubBlobLineReference r { .owner = "acme",
            .repository = "widgets",
            .git_ref = std::string(test_support::world::kHeadSha),
            .path = "src/fetch.rs",
            .start_line = start,
            .end_line = end };
        r.url = "https://github.com/acme/widgets/blob/" + r.git_ref + "/src/fetch.rs#L" + std::to_string(start) + "-L"
            + std::to_string(end);
        return r;
    };
    // The first two are equal and share one request. The third reads the same file, but under
    // another URL, which makes two requests in all.
    const std::vector references = { reference(1, 100000), reference(1, 100000), reference(100000, 100001) };
    backend().clear_requests();
    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.code_links().schedule(p, references, cx); });
    settle();
    EXPECT_EQ(backend().requests_to("/github/file").size(), 2u) << "one call per distinct link";
    const auto* clipped = state().code_links().find(references[0].url);
    // Two levels are checked: the pointer tells whether the link is known, the value behind it
    // whether there is code to show.
    ASSERT_TRUE(clipped && *clipped);
    EXPECT_EQ((*clipped)->start_line, 1u);
    EXPECT_EQ((*clipped)->end_line, (*clipped)->lines.size()) << "the range is cut at the file's end";
    const auto* past_end = state().code_links().find(references[2].url);
    // The link is known and finished, but empty: its first line, 100000, already lies beyond the
    // end of the file.
    ASSERT_TRUE(past_end);
    EXPECT_FALSE(*past_end) << "past the end: no code";

    on_page([&](GithubPrDetailsPage& p, auto& cx) { p.code_links().schedule(p, references, cx); });
    settle();
    EXPECT_EQ(backend().requests_to("/github/file").size(), 2u) << "finished links are not fetched again";
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

// Arranges for the older load's details to arrive after the newer one's. If answers were applied
// simply in order of arrival, number 42 would overwrite number 39.
TEST_F(PrPageTest, AnAnswerForThePreviousPullRequestIsNeverApplied)
{
    open_page();
    auto first = backend().hold("GET", "/github/pr/42");
    // Goes through the handle directly and does not settle, since settling would wait for the held
    // details.
    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "acme", "widgets", 42, std::nullopt, {});
    ASSERT_TRUE(first.wait_until_requested());
    // The second load starts while the first one's details are still on their way, and
    // its own details arrive before them.
    auto second = backend().hold("GET", "/github/pr/39");
    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "acme", "widgets", 39, std::nullopt, {});
    ASSERT_TRUE(second.wait_until_requested());
    second.release();
    // Gives the second answer a head start, so that it is in before the first one is let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.release();
    settle();
    ASSERT_TRUE(state().record().details);
    EXPECT_EQ(state().record().details->number, 39u);
    EXPECT_EQ(state().current_pr(), (CurrentPrContext { "acme", "widgets", 39 }));
}

// Here both fetches are for the same pull request, so comparing its number cannot tell them apart;
// the later fetch has to win by being the later one.
TEST_F(PrPageTest, ASupersededReadinessFetchIsNeverApplied)
{
    show_pull_request();
    ASSERT_TRUE(state().record().merge_readiness);
    const auto current = state().record().merge_readiness->mergeable_state;
    auto held = backend().hold("GET", "/github/pr/42/merge-readiness");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.fetch_merge_readiness_for_context("acme", "widgets", 42, cx); });
    ASSERT_TRUE(held.wait_until_requested());
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.fetch_merge_readiness_for_context("acme", "widgets", 42, cx); });
    EXPECT_TRUE(state().is_refreshing());
    // The older request gets an answer of its own, marked "stale" and "dirty", so that applying it
    // by mistake would show in both the message and the state.
    held.release({ 200,
        R"({"mergeReadiness":{"status":"blocked","message":"stale","currentHeadSha":"x","availableMethods":["merge"],)"
        R"("defaultMethod":null,"canMergeNow":false,"viewerCanMerge":false,"mergeableState":"dirty","rebaseable":null,)"
        R"("autoMergeEnabled":false}})" });
    settle();
    ASSERT_TRUE(state().record().merge_readiness);
    EXPECT_NE(state().record().merge_readiness->message, "stale");
    EXPECT_EQ(state().record().merge_readiness->mergeable_state, current);
    // The newer answer must also end the loading state; the discarded one must not leave it set.
    EXPECT_FALSE(state().record().merge_readiness_loading);
}

// The review row concludes from the reviews and the merge readiness: while either is on
// its way on a first load it is a skeleton, never "Review required" drawn from nothing.
TEST_F(PrPageTest, TheReviewRowIsASkeletonUntilTheAnswersItConcludesFromLanded)
{
    struct Case {
        const char* held;
        // A pointer to the flag of the part that is not held. It tells the loop below when that
        // part has landed.
        bool PrRecord::*other_loading; // the part that lands meanwhile
    };
    const Case cases[] = {
        { "/github/pr/42/reviews", &PrRecord::merge_readiness_loading },
        { "/github/pr/42/merge-readiness", &PrRecord::reviews_loading },
    };
    // Frames without parking (the test window's lookups park, and parking waits for the
    // held answer until the client gives up).
    auto frame_text = [&](const char* id) -> std::optional<std::string> {
        window->window().draw_if_dirty();
        const gui::ElementRecord* found = window->window().find_record(id);
        return found ? std::optional(found->text) : std::nullopt;
    };
    show_pull_request();
    for (const auto& c : cases) {
        auto held = backend().hold("GET", c.held);
        // A fresh load, not a refresh, so that no earlier reviews or readiness remain to conclude
        // from. This holds for the second case too, although the page has shown the pull request
        // before.
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.load_pull_request("acme", "widgets", 42, {}, cx); });
        ASSERT_TRUE(held.wait_until_requested()) << c.held;
        // Nothing may wait for the held answer: run the UI thread until the rest landed.
        for (int i = 0; i < 1000 && (!state().record().details || state().record().*c.other_loading); ++i) {
            gui::Dispatcher::current()->drain_foreground();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(state().record().details) << c.held;
        ASSERT_FALSE(state().record().*c.other_loading) << c.held;
        // The whole panel is searched, not just the review row, so a verdict drawn elsewhere in it
        // is caught as well.
        const std::string panel = frame_text("github-pr-overview-status").value_or("<no panel>");
        EXPECT_EQ(panel.find("Review required"), std::string::npos) << c.held << ": " << panel;
        EXPECT_EQ(panel.find("Awaiting review"), std::string::npos) << c.held << ": " << panel;
        EXPECT_FALSE(frame_text("github-pr-overview-review-status")) << c.held;
        EXPECT_TRUE(frame_text("github-pr-overview-review-status-loading")) << c.held;

        held.release();
        settle();
        EXPECT_FALSE(window->find("github-pr-overview-review-status-loading")) << c.held;
        EXPECT_NE(text("github-pr-overview-review-status").find("Changes approved"), std::string::npos)
            << c.held << ": " << text("github-pr-overview-review-status");
    }
    // A refresh keeps the conclusion on screen while the reviews come again.
    auto held = backend().hold("GET", "/github/pr/42/reviews");
    // Uses the refresh instead of a load: the reviews are marked as loading, yet the old ones are
    // still there, so the row keeps its verdict and does not fall back to the skeleton.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_reviews_for_current_pull_request(MarkLoading::Yes, cx); });
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(state().record().reviews_loading);
    EXPECT_NE(frame_text("github-pr-overview-review-status").value_or("").find("Changes approved"), std::string::npos);
    held.release();
    settle();
}

// Reviews that could not be read say nothing about who approved: the review row draws no
// verdict from the requested reviewers alone (the timeline tells of the failure).
TEST_F(PrPageTest, FailedReviewsDrawNoReviewVerdict)
{
    backend().respond("GET", "/github/pr/42/reviews", 500, R"({"error":"down"})");
    show_pull_request();
    // The pull request must have requested reviewers, or there would be nothing from which a
    // verdict could wrongly be drawn.
    ASSERT_FALSE(state().record().details->requested_reviewers.empty());
    ASSERT_TRUE(state().record().reviews_error);
    const auto row = window->find("github-pr-overview-review-status");
    // A row that is not drawn at all is acceptable too: it counts as empty text, which holds no
    // verdict.
    const std::string shown = row ? row->text : "";
    for (const char* verdict : { "Awaiting review", "Changes requested", "Changes approved" })
        EXPECT_EQ(shown.find(verdict), std::string::npos) << shown;
}

} // namespace
} // namespace workspace::github_pr_details_page
