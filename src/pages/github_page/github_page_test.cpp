// The home page's frame, refresh and panels against the fake backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pages/github_page/github_page_test_fixture.h"
#include "pages/github_shared/text_helpers.h"
#include "ui/ui_init.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/config/config_store.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/notification_count_store.h"

namespace workspace::github_page {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Records what the other pages were asked to show.
struct OpenedPages {
    Texts opened;
    // Both handlers capture this, so the object must stay at its address for as long as the app
    // can still open a page. The tests keep it as a local and install it before they open the home
    // page.
    void install(gui::App& app)
    {
        // The back target and the open target are dropped, so a call is recorded by owner,
        // repository and number alone, as in "pr acme/widgets#42".
        app.set_global(GithubPrDetailsPageHandle {
            .show_fn = [this](const std::string& owner, const std::string& repo, std::uint64_t number,
                           const GithubPrBackTarget&, const GithubPrOpenTarget&,
                           gui::App&) { opened.push_back("pr " + owner + "/" + repo + "#" + std::to_string(number)); },
        });
        app.set_global(GithubRepoPageHandle {
            .show_with_target_fn =
                [this](const std::string& owner, const std::string& repo, const GithubRepoTarget& target, gui::App&) {
                    std::string what = "repo " + owner + "/" + repo;
                    // Only an issue target adds to the text: number 17 gives "repo acme/widgets
                    // issue 17" and no number ends in "issue -". Any other target leaves the plain
                    // "repo acme/widgets".
                    if (const auto* issue = std::get_if<RepoIssueListTarget>(&target))
                        what += " issue " + (issue->issue_number ? std::to_string(*issue->issue_number) : "-");
                    opened.push_back(what);
                },
        });
    }
};

TEST(GithubHomeText, GreetingFollowsTheUtcHourAndTheTrimmedName)
{
    // Midnight UTC, so the offset in each case is the time of day itself.
    const auto day = std::chrono::sys_days { std::chrono::year(2026) / 12 / 16 };
    struct Case {
        std::chrono::minutes at;
        std::string name;
        std::optional<std::string> login;
        std::string expected;
    };
    // The first six rows stand on both sides of the changes at 05:00, 12:00 and 18:00: 04:59 is
    // still evening and 05:00 is morning. The last three empty the name: a blank one gives way to
    // the trimmed login, and when that is blank or absent too, the comma goes with it.
    const Case cases[] = {
        { 4h + 59min, "Mira", "mira-dev", "Good evening, Mira" },
        { 5h, "Mira", std::nullopt, "Good morning, Mira" },
        { 11h + 59min, " Mira ", std::nullopt, "Good morning, Mira" },
        { 12h, "Mira", std::nullopt, "Good afternoon, Mira" },
        { 17h + 59min, "Mira", std::nullopt, "Good afternoon, Mira" },
        { 18h, "Mira", std::nullopt, "Good evening, Mira" },
        { 9h, "   ", " octo ", "Good morning, octo" },
        { 9h, "", std::nullopt, "Good morning" },
        { 9h, "", "  ", "Good morning" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(greeting_text(day + c.at, c.name, c.login), c.expected);
    }
}

TEST(GithubHomeText, DateIsTheUtcDayInEnglish)
{
    using std::chrono::sys_days;
    using std::chrono::year;
    // At 23:00 UTC a zone east of UTC is already on December 17, so a date taken in local time
    // would fail there.
    EXPECT_EQ(home_date_text(sys_days { year(2026) / 12 / 16 } + 23h), "Wednesday, December 16, 2026");
    EXPECT_EQ(home_date_text(sys_days { year(2024) / 2 / 29 }), "Thursday, February 29, 2024");
    // The opposite edge: at 01:00 UTC a zone two hours behind is still on Saturday, January 2. The
    // day of the month is also written without a leading zero.
    EXPECT_EQ(home_date_text(sys_days { year(2027) / 1 / 3 } + 1h), "Sunday, January 3, 2027");
}

TEST(GithubHomeText, FilterSummaryTagsInOrder)
{
    api::GithubPullRequestSearchFilters filters;
    // Untouched filters give no tags, so drafts being included is the default and is not
    // mentioned.
    EXPECT_TRUE(filter_summary(filters).empty());
    filters.repos = { "a/x" };
    filters.labels = { "bug" };
    filters.authors = { "alice" };
    filters.assignees = { "bob" };
    filters.requested_reviewers = { "@me" };
    filters.review_status = api::GithubPullRequestReviewStatus::Approved;
    filters.include_drafts = false;
    filters.base = "main"; // not summarised
    // The order is fixed by the summary, with repositories and labels bare and people prefixed by
    // their role. Eight fields are set and seven tags come out, because the base branch adds none.
    EXPECT_EQ(filter_summary(filters),
        (Texts { "a/x", "bug", "Author: alice", "Assignee: bob", "Reviewer: @me", "Approved", "Drafts hidden" }));
}

TEST_F(GithubPageTest, SignedOutShowsThePromptAndSigningInRefreshesOnce)
{
    // Opened before anyone signs in, so the same page has to notice the later change of state by
    // itself.
    open_page();
    EXPECT_EQ(text("github-sign-in-title"), "Sign in to bring GitHub work into the app.");
    EXPECT_TRUE(window->find("github-access-sign-in"));
    // Checked before the sign-in: a signed-out page must not ask the backend for anything.
    EXPECT_TRUE(backend().requests().empty());

    sign_in();
    settle();
    // Exactly one request per list. Two would mean that the same sign-in had started the refresh
    // twice.
    EXPECT_EQ(requests_to("/github/notifications"), 1u);
    EXPECT_EQ(requests_to("/github/repos/me"), 1u);
    EXPECT_EQ(requests_to("/github/pr/search"), 1u);
    EXPECT_FALSE(window->find("github-sign-in-title"));
    // The three starts in order; the answers land in any order.
    Texts crumbs = breadcrumbs("github.page");
    // Three starts and three results. The size must be asserted first, because the iterator
    // arithmetic below relies on at least three elements.
    ASSERT_EQ(crumbs.size(), 6u);
    EXPECT_EQ(Texts(crumbs.begin(), crumbs.begin() + 3),
        (Texts { "Refresh pull requests started", "Refresh notifications started", "Refresh repositories started" }));
    // Only the second half is sorted, so the order of the starts is still tested while the answers
    // may finish in any order.
    std::sort(crumbs.begin() + 3, crumbs.end());
    EXPECT_EQ(Texts(crumbs.begin() + 3, crumbs.end()),
        (Texts {
            "Refresh notifications succeeded", "Refresh pull requests succeeded", "Refresh repositories succeeded" }));

    // A handle refresh that already saw the new state leaves the render nothing to start.
    backend().clear_requests();
    // The requests were cleared just above, so a count of one belongs to this refresh alone; a
    // second one would come from the render.
    GithubPageHandle::refresh(t);
    settle();
    EXPECT_EQ(requests_to("/github/notifications"), 1u);
}

TEST_F(GithubPageTest, SignInButtonStartsTheSignIn)
{
    int started = 0;
    // The handler holds started by reference and returns true to report that the sign-in began.
    // Nobody is really signed in here; only the button's call is counted.
    auth_callback::AuthCallbackTarget::register_sign_in(t, { .start_sign_in = [&](gui::App&) {
        ++started;
        return true;
    } });
    open_page();
    click("github-access-sign-in");
    EXPECT_EQ(started, 1);
}

TEST_F(GithubPageTest, CountsAsLoadingUntilEveryListHasItsAnswer)
{
    sign_in();
    open_page();
    // Taken before the refresh, so that the repositories' answer is kept back while the other two
    // lists are free to get theirs.
    auto held = backend().hold("GET", "/github/repos/me");
    GithubPageHandle::refresh(t);
    // Without this wait the loading check could run before the request has reached the backend.
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(GithubPageHandle::is_loading(t));
    // Released before settling, so that the last outstanding answer can land and the loading state
    // can end.
    held.release();
    settle();
    EXPECT_FALSE(GithubPageHandle::is_loading(t));
}

TEST_F(GithubPageTest, UnreadCountReachesTheStoreAndTheTrayMenuAfterARefresh)
{
    open_signed_in();
    EXPECT_EQ(NotificationCountStore::get(t), 2u);
    // The tray menu's list is the refresh's notifications, in order.
    status_bar::notification_clicked(2);
    auto chosen = status_bar::take_pending_notification();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "9100000003");
}

TEST_F(GithubPageTest, FailedFetchesShowTheirErrorAndEmptyTheirList)
{
    // Both failures are set up before the page opens, so its first refresh already meets them. The
    // two statuses differ because the page reports a 401 and a 500 in different ways.
    backend().respond("GET", "/github/notifications", 401, R"({"error":"unauthorized"})");
    backend().respond("GET", "/github/repos/me", 500, R"({"error":"boom"})");
    open_signed_in();
    // The comparison is with the text for an element that is not there, so this tests that an
    // error is shown and leaves its wording free.
    EXPECT_NE(text("github-notifications-error"), "<missing id>");
    EXPECT_NE(text("github-repositories-error"), "<missing id>");
    EXPECT_TRUE(notifications().entries().empty());
    EXPECT_EQ(text("github-repositories-empty"), "No repositories found");
    // A failed refresh leaves no unread count behind, in step with the emptied list.
    EXPECT_EQ(NotificationCountStore::get(t), 0u);
    auto crumbs = breadcrumbs("github.page");
    EXPECT_NE(std::ranges::find(crumbs, "Refresh notifications failed"), crumbs.end());
    EXPECT_NE(std::ranges::find(crumbs, "Refresh repositories failed"), crumbs.end());
    EXPECT_FALSE(state().is_loading(t));

    // The unauthorized answer is expected; the server error is captured, and only once.
    const auto expected = breadcrumbs("app.expected_error");
    // Matches by prefix, since a breadcrumb may carry more text after the name of the operation.
    auto starts = [&](std::string_view op) {
        return std::ranges::any_of(expected, [&](const std::string& c) { return c.starts_with(op); });
    };
    EXPECT_TRUE(starts("github.notifications.refresh"));
    EXPECT_FALSE(starts("github.repositories.refresh"));
    EXPECT_TRUE(breadcrumbs("app.unexpected_error").empty());
    // The responses set above still hold, so this refresh fails in the same way and the 500 is
    // reported a second time.
    GithubPageHandle::refresh(t);
    settle();
    // Only repeats: the page's and the client's own report of the 500 were sent before.
    const auto repeats = breadcrumbs("app.unexpected_error");
    // all_of is true for an empty list, so the check below proves something only once there is at
    // least one breadcrumb.
    EXPECT_FALSE(repeats.empty());
    EXPECT_TRUE(std::ranges::all_of(repeats, [](const auto& c) { return c == "Deduplicated unexpected error"; }));
}

TEST_F(GithubPageTest, NotificationsGroupSearchAndKeepCollapsedSections)
{
    open_signed_in();
    // Entries are one flat list in which a section's header is followed by its rows. The indexes
    // used by the tests count both: 0 and 3 are headers, 1, 2 and 4 are notifications.
    EXPECT_EQ(notification_entries(),
        (Texts { "H acme/widgets", "Add retry budget to HTTP fetcher", "Fetcher retries forever on 503",
            "H acme/gadgets", "v2.4.0" }));
    EXPECT_EQ(NotificationCountStore::get(t), 2u);
    EXPECT_EQ(text("github-notifications-unread"), "2");

    auto search = [&](std::string query) {
        // Sets the input's text and then tells the list about it in a separate call, the two steps
        // that stand in for typing.
        state().notification_list.update(t, [&](NotificationListState& s, auto& cx) {
            s.query_input().update(cx, [&](kit::InputState& input, auto& icx) { input.set_value(query, icx); });
            s.on_query_changed(window->window(), cx);
        });
        settle();
    };
    struct Case {
        std::string query;
        Texts entries;
    };
    // Each query matches through a different field, and a section without a match loses its header
    // too.
    const Case cases[] = {
        { "HTTP", { "H acme/widgets", "Add retry budget to HTTP fetcher" } }, // title, any case
        { "gadgets", { "H acme/gadgets", "v2.4.0" } }, // repository
        { "mention", { "H acme/widgets", "Fetcher retries forever on 503" } }, // reason
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        search(c.query);
        EXPECT_EQ(notification_entries(), c.entries);
    }

    search("");
    // Entry 3 is the acme/gadgets header only in the unfiltered list, so the search has to be
    // cleared before this click. Collapsing removes its row, which makes the header the last
    // entry.
    state().notification_list.update(
        t, [&](NotificationListState& s, auto& cx) { s.click(3, false, window->window(), cx); });
    settle();
    EXPECT_EQ(notification_entries().back(), "H acme/gadgets");
    search("v2"); // still matched: shown open while searching
    EXPECT_EQ(notification_entries(), (Texts { "H acme/gadgets", "v2.4.0" }));
    search("");
    EXPECT_EQ(notification_entries().back(), "H acme/gadgets");
    // New rows arrive for the same repository, and the collapsed mark has to survive them.
    GithubPageHandle::refresh(t);
    settle();
    EXPECT_EQ(notification_entries().back(), "H acme/gadgets");
    // Unlike "v2", this query leaves acme/gadgets without a match. The section drops out of the
    // list and its collapsed mark with it, so clearing the search brings it back open with
    // "v2.4.0" last.
    search("HTTP"); // hides the section: its mark goes
    search("");
    EXPECT_EQ(notification_entries().back(), "v2.4.0");
}

TEST_F(GithubPageTest, OpeningANotificationMarksItReadAndOpensItsPage)
{
    OpenedPages pages;
    pages.install(t);
    open_signed_in();
    // Takes an index into the entries, headers included, and lets the read request and the count
    // settle before the caller looks at them.
    auto open_entry = [&](std::size_t entry) {
        on_page([&](GithubPage& page, auto& cx) { page.open_notification(entry, cx); });
        settle();
    };

    open_entry(1); // unread pull request #42
    EXPECT_EQ(pages.opened, Texts { "pr acme/widgets#42" });
    EXPECT_EQ(NotificationCountStore::get(t), 1u);
    EXPECT_EQ(requests_to("/github/notifications/9100000001/read"), 1u);

    // Already read, so it opens its page without a read request and the unread count stays at 1.
    open_entry(2); // read issue #17
    EXPECT_EQ(pages.opened.back(), "repo acme/widgets issue 17");
    EXPECT_EQ(requests_to("/github/notifications/9100000002/read"), 0u);

    open_entry(4); // a release opens the website
    EXPECT_EQ(t.platform().opened_urls, Texts { "https://github.com/acme/gadgets/releases" });
    // The release was the second unread notification, so opening it takes the count from 1 to 0
    // even though no page of the app was shown.
    EXPECT_EQ(NotificationCountStore::get(t), 0u);

    open_entry(0); // a header opens nothing
    // Still the pull request and the issue: the release went to the platform's list of opened
    // addresses, and the header added nothing.
    EXPECT_EQ(pages.opened.size(), 2u);
}

TEST_F(GithubPageTest, TheListsWorkFromTheKeyboardAlone)
{
    ui::init(t); // the lists' keys, as the application binds them at start-up
    OpenedPages pages;
    pages.install(t);
    open_signed_in();
    auto keys = [&](std::string_view k) {
        window->simulate_keystrokes(k);
        settle();
    };
    auto typed = [&](std::string_view text) {
        window->simulate_text(text);
        settle();
    };
    // The same form as the fixture's notification_entries, for the pull-request list.
    auto pull_request_entries = [&] {
        Texts out;
        for (const auto& entry : pull_requests().entries())
            out.push_back(entry.is_header() ? "H " + entry.title : entry.row->pull_request->title);
        return out;
    };

    // The page puts the keyboard in the pull-request search. Enter on a section header
    // collapses it and opens it again; filtered, Down and Enter open the pull request.
    keys("down enter");
    ASSERT_FALSE(pull_requests().entries().empty());
    EXPECT_TRUE(pull_requests().entries()[0].collapsed);
    keys("enter");
    EXPECT_FALSE(pull_requests().entries()[0].collapsed);
    typed("retry budget");
    ASSERT_EQ(pull_request_entries(), (Texts { "H acme/widgets", "Add retry budget to HTTP fetcher" }));
    keys("down enter");
    EXPECT_EQ(pages.opened, Texts { "pr acme/widgets#42" });

    // The notifications: filtered to the unread pull request, Down and Enter open it and
    // mark it read; with the filter cleared, Enter on the first header collapses it.
    state().notification_list.read(t).focus(window->window(), t);
    settle();
    typed("budget");
    ASSERT_EQ(notification_entries(), (Texts { "H acme/widgets", "Add retry budget to HTTP fetcher" }));
    keys("down enter");
    // The two equal records come from different lists: the first from the pull requests, the
    // second from the notification.
    EXPECT_EQ(pages.opened, (Texts { "pr acme/widgets#42", "pr acme/widgets#42" }));
    EXPECT_EQ(requests_to("/github/notifications/9100000001/read"), 1u);
    // The first two keys select and delete the filter text, and Enter then acts on the first
    // header. Only acme/widgets collapses, so "v2.4.0" stays visible under its own header.
    keys("ctrl-a backspace enter");
    EXPECT_EQ(notification_entries(), (Texts { "H acme/widgets", "H acme/gadgets", "v2.4.0" }));

    // The repositories: the row drawn selected is the one Enter opens, and Down moves on
    // from it.
    pages.opened.clear();
    state().repository_list.read(t).focus(window->window(), t);
    settle();
    // Row 0 is selected before any key is pressed, so the Enter below has to open acme/widgets
    // without a Down first.
    EXPECT_TRUE(window->find("github-repository-item-0")->selected);
    keys("enter");
    EXPECT_EQ(pages.opened, Texts { "repo acme/widgets" });
    keys("down");
    EXPECT_FALSE(window->find("github-repository-item-0")->selected);
    EXPECT_TRUE(window->find("github-repository-item-1")->selected);
    keys("enter");
    EXPECT_EQ(pages.opened, (Texts { "repo acme/widgets", "repo acme/gadgets" }));
}

TEST_F(GithubPageTest, ListRowsFillTheirSlots)
{
    // A selected row's highlight is its list item: it must cover the slot the list gives
    // the row (section headers, rows without labels, rows with labels).
    open_signed_in();
    const std::string prefix = "github-variable-list-item-";
    const auto& records = window->window().records();
    std::set<float> heights;
    for (const gui::ElementRecord& item : records) {
        if (!item.id.starts_with(prefix))
            continue;
        const std::string slot_id = "variable-list-item-" + item.id.substr(prefix.size());
        // The notifications and the pull requests share the item prefix, so an id alone may fit a
        // slot in the other list. The slot must also contain the item's centre.
        auto slot = std::ranges::find_if(records,
            [&](const gui::ElementRecord& r) { return r.id == slot_id && r.bounds.contains(item.bounds.center()); });
        ASSERT_NE(slot, records.end()) << item.id;
        EXPECT_FLOAT_EQ(item.bounds.size.height, slot->bounds.size.height) << item.text;
        // Collects the distinct slot heights. Comparing the set afterwards shows that all three
        // kinds of row were met, and fails if the loop found no item at all.
        heights.insert(slot->bounds.size.height);
    }
    EXPECT_EQ(heights, (std::set<float> { 26, 56, 80 }));
}

TEST_F(GithubPageTest, NotificationNamesOutsideTheGithubRulesOpenNothing)
{
    OpenedPages pages;
    pages.install(t);
    // One repository is named ".." and the other has an owner with a space, "a b". The subject
    // addresses hold well-formed names, so a page opened from those instead would show up in the
    // record.
    backend().respond("GET", "/github/notifications", 200, R"({"notifications":[
      {"id":"1","repository":{"name":"..","full_name":"acme/..","owner":null},
       "subject":{"title":"Odd","type":"PullRequest","url":"https://api.github.com/repos/acme/x/pulls/3"},
       "reason":"author","unread":false,"updated_at":"2025-03-05T11:00:00Z","url":"u","subscription_url":"s"},
      {"id":"2","repository":{"name":"x","full_name":"a b/x","owner":null},
       "subject":{"title":"Odd issue","type":"Issue","url":"https://api.github.com/repos/a/x/issues/4"},
       "reason":"author","unread":false,"updated_at":"2025-03-05T11:00:00Z","url":"u","subscription_url":"s"}]})");
    open_signed_in();
    // Two repositories make two sections of one row each: headers at 0 and 2, notifications at 1
    // and 3.
    for (std::size_t entry : { 1u, 3u })
        on_page([&](GithubPage& page, auto& cx) { page.open_notification(entry, cx); });
    settle();
    EXPECT_TRUE(pages.opened.empty());
}

// The example world with the title of acme/widgets#42 10 MB long.
class GithubPageLongTitleTest : public GithubPageTest {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which asks for the backend without options; this call
        // is the one that sets the length of the title.
        backend({ .inflated = { .title = 10'000'000 } });
        GithubPageTest::SetUp();
    }
};

TEST_F(GithubPageLongTitleTest, RowsShowAsMuchOfAHugeTitleAsATitleCanHold)
{
    open_signed_in();
    // The notification's row and the pull request's: each drawn from a title cut where
    // the answer came in.
    std::size_t rows = 0;
    for (const gui::ElementRecord& item : window->window().records()) {
        // The lengthened title repeats the original text, so a second "Add" after "fetcher" picks
        // out the long rows and skips any row with the ordinary title.
        if (!item.id.starts_with("github-variable-list-item-")
            || item.text.find("Add retry budget to HTTP fetcher Add") == std::string::npos)
            continue;
        ++rows;
        // The 200 bytes leave room for the other text in the row, such as the repository or
        // labels, beside the cut title. The ellipsis checked next shows that a cut was made.
        EXPECT_LE(item.text.size(), github_shared::kShownTitleMaxBytes + 200) << item.id;
        EXPECT_NE(item.text.find("\u2026"), std::string::npos) << item.id;
    }
    // Without this count the loop would pass even if neither row had been drawn.
    EXPECT_EQ(rows, 2u);
}

TEST_F(GithubPageTest, MarkAsDoneRemovesTheRowWithoutOpeningIt)
{
    OpenedPages pages;
    pages.install(t);
    open_signed_in();
    // The button lies inside the row, so its press must not also count as a click on the row; the
    // empty record of opened pages below tests that.
    click("notif-done-9100000003");
    // That was the only notification of acme/gadgets, so its header goes as well. It was unread,
    // which takes the count from 2 to 1.
    EXPECT_EQ(notification_entries(),
        (Texts { "H acme/widgets", "Add retry budget to HTTP fetcher", "Fetcher retries forever on 503" }));
    EXPECT_EQ(NotificationCountStore::get(t), 1u);
    EXPECT_TRUE(pages.opened.empty());
    EXPECT_EQ(backend().requests_to("/github/notifications/9100000003/done").size(), 1u);
}

TEST_F(GithubPageTest, RepositoriesSearchAndPinnedFirstAcrossARestart)
{
    OpenedPages pages;
    pages.install(t);
    open_signed_in();
    EXPECT_EQ(repository_names(), (Texts { "acme/widgets", "acme/gadgets" }));

    // The pointer is moved onto the second row before its pin is looked up, and the press then
    // lands at the pin's own centre.
    window->simulate_mouse_move(window->find("github-repository-item-1")->bounds.center());
    auto pin = window->find("pin-acme/gadgets");
    ASSERT_TRUE(pin);
    window->simulate_click_at(pin->bounds.center());
    settle();
    EXPECT_EQ(repository_names(), (Texts { "acme/gadgets", "acme/widgets" }));
    EXPECT_TRUE(pages.opened.empty()); // the pin press never opens the row
    EXPECT_EQ(config::ConfigStore::load_pinned_repos(), Texts { "acme/gadgets" });

    // A fresh delegate, as after a restart, reads the pins back.
    GithubRepositoryListDelegate restarted;
    // The repositories are copied out of the page's rows, so the new delegate shares only the
    // saved pins with the old one.
    restarted.set_rows({ *repositories().rows()[0]->repository, *repositories().rows()[1]->repository });
    ASSERT_EQ(restarted.visible_rows().size(), 2u);
    EXPECT_EQ(restarted.visible_rows()[0]->repository->full_name, "acme/gadgets");

    struct Case {
        std::string query;
        Texts names;
    };
    const Case cases[] = {
        { "WIDGETS", { "acme/widgets" } }, // full name, any case
        { "dependable", { "acme/widgets" } }, // description
        { "avatars", {} }, // the avatar address is not searched
        { "", { "acme/gadgets", "acme/widgets" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Filters the delegate directly, without an input or a window. The empty query comes last
        // and shows that the pinned repository is still first once a filter is removed.
        restarted.prepare(c.query);
        Texts names;
        for (const auto& row : restarted.visible_rows())
            names.push_back(row->repository->full_name);
        EXPECT_EQ(names, c.names);
    }

    // Clicks the second visible row, which is acme/widgets now that the pinned acme/gadgets has
    // moved above it. The record holds just this one page, since pinning opened none.
    state().repository_list.update(t, [&](kit::ListState& s, auto& cx) {
        s.click({ 0, 1 }, false, window->window(), cx);
    });
    settle();
    EXPECT_EQ(pages.opened, Texts { "repo acme/widgets" });
}

} // namespace
} // namespace workspace::github_page
