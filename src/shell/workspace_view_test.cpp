/*
 * Drives the whole main window through a test app: the fixture builds a `WorkspaceView` inside a
 * test window, sends its requests to a fake HTTP server and keeps its settings in a scratch
 * directory. The cases act by path, action, click, keystroke or an advanced clock, and read the
 * outcome from the drawn elements, the router, the app's stores and the requests the server
 * received. Drawing and running the app are explicit steps: page changes are handled while
 * rendering, and answers arrive when the app runs, so a check placed before the needed step would
 * look at the state before it. Pages are reached through `view`, which is filled while the window
 * is being built.
 */
#include "shell/workspace_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/credentials.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "pages/git_page/git_page.h"
#include "pages/github_page/github_page.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/settings_page/settings_page.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/app_update/update_install.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/router.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/telemetry/crash_context.h"
#include "workspace/telemetry/sentry_context.h"

namespace workspace {
namespace {

using namespace std::chrono_literals;

// The signed-in user of most cases. It sets no role, so the terminal case at the end builds its
// own user with the admin role.
const User kUser { .id = "1", .name = "Mona Octo", .email = "mona@example.com" };

// A keychain whose reads answer "nothing stored" only when the test says so; until then
// the sign-in state stays unknown.
class HeldCredentialStore final : public gui::CredentialStore {
public:
    // Writes and deletions succeed at once and store nothing; reads are the part this keychain
    // holds back.
    gui::Task<Result<void>> write_credentials(std::string, std::string, std::vector<std::uint8_t>) override
    {
        return gui::ready(Result<void>());
    }
    gui::Task<Result<std::optional<gui::Credentials>>> read_credentials(std::string) override
    {
        // Each read gets a promise of its own, kept here after the task is handed out, so several
        // reads can wait at the same time and be answered together.
        reads_.emplace_back();
        return reads_.back().task();
    }
    gui::Task<Result<void>> delete_credentials(std::string) override { return gui::ready(Result<void>()); }

    void answer_nothing_stored()
    {
        // The list is emptied before the first promise completes. A read started by a completion
        // would then land in the fresh list instead of growing the one being walked, and a second
        // call answers just the reads made since.
        for (auto& read : std::exchange(reads_, {}))
            read.complete(std::optional<gui::Credentials>());
    }

private:
    std::vector<gui::Promise<Result<std::optional<gui::Credentials>>>> reads_;
};

class WorkspaceViewTest : public ::testing::Test {
protected:
    // The members, the test app included, are already built when this body runs, so these
    // variables need to be in place before a window opens, not before the app exists. The last
    // argument of `setenv` makes each case overwrite the values an earlier case left behind.
    WorkspaceViewTest()
    {
        // The git configuration page creates the global git configuration file.
        git_test::isolate_git_environment();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        ::setenv("API_BASE_URL", server.base_url().c_str(), 1);
        register_actions();
    }
    // The address belongs to a server that ends with this fixture, so it must not stay in the
    // environment for tests that run later in the same process.
    ~WorkspaceViewTest() override { ::unsetenv("API_BASE_URL"); }

    // Opens the window; the sign-in state is still unknown until the app runs.
    gui::test::TestWindow open()
    {
        auto window = t.open_window<kit::Root>(
            [this](gui::Window& window, gui::App& app) {
                // The order is fixed: the globals have to be installed before the first view is
                // created, and the view has to exist before the root can wrap it.
                kit::init(app);
                install_workspace_view_globals(app);
                // Kept in the fixture so that the cases read the very entity the window shows,
                // rather than looking for it through the window.
                view = WorkspaceView::create(window, app);
                return kit::Root::create(*view, window, app);
            },
            { 1200, 800 });
        return window;
    }
    // Opens the window and lets the sign-in service decide the sign-in state.
    gui::test::TestWindow open_signed_out()
    {
        // The keychain read that decides the sign-in state is answered while the app runs. The
        // draw after it therefore shows the workspace and not the loading screen, which matters
        // because the workspace's action listeners are absent while loading.
        auto window = open();
        t.run_until_parked();
        window.draw();
        return window;
    }
    // Goes through the history, so that going back has an entry to return to. The draw belongs to
    // the step: reporting the page change and moving the focus happen during rendering, so without
    // it neither could be checked.
    void navigate(const gui::test::TestWindow& window, std::string_view path)
    {
        NavigationHistory::navigate(t, path);
        window.draw();
    }
    std::string path() { return Router::pathname(t); }

    // The order of these members matters. They are destroyed from the last to the first, so `view`
    // lets go of its entity while the app still exists, and the app ends before the server and the
    // directory it works with.
    test_support::ScratchDir scratch;
    test_support::FakeHttpServer server;
    gui::test::TestApp t;
    std::optional<gui::Entity<WorkspaceView>> view;
};

// Builds the window by hand instead of calling `open`, because the state has to be captured at the
// moment the view is created.
TEST_F(WorkspaceViewTest, LoadingScreenWhileTheSignInStateIsUnknownThenTheGitPage)
{
    std::optional<AuthState> state_at_creation;
    auto window = t.open_window<kit::Root>(
        [&](gui::Window& window, gui::App& app) {
            kit::init(app);
            install_workspace_view_globals(app);
            view = WorkspaceView::create(window, app);
            // Read inside the build step: once the window has been opened the store already says
            // "signed out", as the checks below show, and the unknown state could no longer be
            // seen.
            state_at_creation = AuthStateStore::get(app);
            return kit::Root::create(*view, window, app);
        },
        { 1200, 800 });
    EXPECT_TRUE(std::holds_alternative<AuthUnknown>(*state_at_creation));
    EXPECT_EQ(path(), "/git");
    // The path at start is the router's own and was not navigated to, so it leaves no history
    // entry.
    EXPECT_TRUE(NavigationHistory::entries(t).empty());
    EXPECT_EQ(NotificationCountStore::get(t), 0u);

    // The sign-in service decides "signed out" once the empty keychain has answered.
    EXPECT_TRUE(std::holds_alternative<AuthUnauthenticated>(AuthStateStore::get(t)));
    EXPECT_TRUE(window.find("workspace-global-bar"));
    EXPECT_TRUE(window.find("page-git"));
    EXPECT_TRUE(view->read(t)
                    .page<git_page::GitPage>(WorkspaceRoute::Git, t)
                    .read(t)
                    .focus_handle()
                    .is_focused(window.window()));

    // Setting the state back to unknown after the workspace was shown proves that the loading
    // screen depends on the present state and not on whether this is the first frame.
    AuthStateStore::set(t, AuthUnknown {});
    window.draw();
    ASSERT_TRUE(window.find("workspace-loading-version"));
    EXPECT_EQ(window.find("workspace-loading-version")->text, "Norla v0.2.0");
    EXPECT_FALSE(window.find("workspace-global-bar"));
    EXPECT_FALSE(window.find("page-git"));
    EXPECT_FALSE(window.dispatch_action(OpenSettingsPage {})) << "no workspace listeners while loading";
    EXPECT_EQ(path(), "/git");
}

TEST_F(WorkspaceViewTest, RoutesShowTheirPagesAndMoveFocusToThem)
{
    auto window = open_signed_out();
    AuthStateStore::set(t, AuthAuthenticated { kUser });
    struct Case {
        std::string_view path;
        std::optional<std::string_view> page;
    };
    // Several paths share a page: a repository and its issues, or a pull request and its changes.
    // The last path has an owner but no repository and belongs to no page.
    const Case cases[] = {
        { "/github", "page-github" },
        { "/github/octo/app", "page-github-repo" },
        { "/github/octo/app/issues", "page-github-repo" },
        { "/github/octo/app/pull/7", "page-github-pr" },
        { "/github/octo/app/pull/7/changes", "page-github-pr" },
        { "/git-config", "page-git-config" },
        { "/settings", "settings-page" },
        { "/about", "about-page" },
        { "/git", "page-git" },
        { "/github/octo", std::nullopt },
    };
    for (const auto& c : cases) {
        navigate(window, c.path);
        EXPECT_EQ(current_workspace_route(t), route_for_path(c.path)) << c.path;
        // Every known page is looked for on every path, so a page left over from the previous path
        // is noticed as well. An empty `c.page` equals none of the ids, which means that
        // "/github/octo" must show none of the seven.
        for (std::string_view id : { "page-git", "page-github", "page-github-repo", "page-github-pr", "page-git-config",
                 "settings-page", "about-page" })
            EXPECT_EQ(window.find(id).has_value(), c.page == id) << c.path << " " << id;
        if (c.page) {
            // The focus may sit on an element inside the page, so containing it is enough; asking
            // for the page's own handle to be focused would be too strict.
            EXPECT_TRUE(view->read(t).focus_handle(t).contains_focused(window.window())) << c.path;
        }
    }
}

TEST_F(WorkspaceViewTest, PageChangesReachTelemetryAndClearThePreviousPageContext)
{
    auto window = open_signed_out();
    AuthStateStore::set(t, AuthAuthenticated { kUser });
    // The page is reported during rendering, so this frame has to be drawn before the snapshot is
    // taken.
    window.draw();
    auto snapshot = sentry_context::current_crash_context_snapshot();
    EXPECT_EQ(snapshot.pathname, "/git");
    EXPECT_EQ(snapshot.workspace_page, "git");

    // Both contexts are planted by hand, although no pull request is open, so that each navigation
    // can show which one it clears and which one it keeps. Clearing goes by the page being left:
    // from "/git" to a repository drops the Git context, while the pull request's context
    // survives.
    sentry_context::sync_git_context(std::filesystem::path("/tmp/repo"), std::nullopt, "main", "changes", "inline");
    sentry_context::sync_github_pr_context("octo", "app", 7, std::nullopt, std::nullopt);
    navigate(window, "/github/octo/app");
    snapshot = sentry_context::current_crash_context_snapshot();
    EXPECT_EQ(snapshot.pathname, "/github/octo/app");
    EXPECT_EQ(snapshot.workspace_page, "github_repo");
    EXPECT_FALSE(snapshot.git_context) << "leaving the Git page clears its context";
    EXPECT_TRUE(snapshot.github_pr_context);

    navigate(window, "/github/octo/app/pull/7");
    EXPECT_TRUE(sentry_context::current_crash_context_snapshot().github_pr_context)
        << "going to a pull request clears nothing";

    // The first navigation cleared the Git context. It is planted again so that its survival on
    // leaving the pull request can be told from it never having been there.
    sentry_context::sync_git_context(std::filesystem::path("/tmp/repo"), std::nullopt, "main", "changes", "inline");
    navigate(window, "/git");
    snapshot = sentry_context::current_crash_context_snapshot();
    EXPECT_EQ(snapshot.workspace_page, "git");
    EXPECT_FALSE(snapshot.github_pr_context);
    EXPECT_TRUE(snapshot.git_context) << "leaving a pull request clears only its context";
}

TEST_F(WorkspaceViewTest, RefreshGoesToTheShownPageUnlessItIsStillRefreshing)
{
    auto window = open_signed_out();
    // The Git page's handle, replaced by one whose refresh stays in flight until the
    // test ends it.
    int git_refreshes = 0;
    // Shared by the two functions of the handle: the first refresh sets it, and it stays set until
    // the case clears it, which stands for a refresh that is still running.
    bool refreshing = false;
    t.app().set_global(GitPageHandle {
        .refresh_page_fn =
            [&](gui::App&) {
                ++git_refreshes;
                refreshing = true;
            },
        .is_refreshing_fn = [&](gui::App&) { return refreshing; },
    });

    window.dispatch_action(RefreshCurrentPage {});
    window.dispatch_action(RefreshCurrentPage {});
    // The first action raised the count to 1 and set the flag; the second found the page
    // refreshing and was dropped.
    EXPECT_EQ(git_refreshes, 1);
    // The flag is a local variable that the view does not observe, so the windows have to be
    // marked for drawing by hand before the button can show the new state.
    t.app().refresh_windows();
    window.draw();
    ASSERT_TRUE(window.find("workspace-global-refresh"));
    EXPECT_FALSE(window.find("workspace-global-refresh")->enabled);

    refreshing = false;
    t.app().refresh_windows();
    window.draw();
    EXPECT_TRUE(window.find("workspace-global-refresh")->enabled);
    window.simulate_click("workspace-global-refresh");
    EXPECT_EQ(git_refreshes, 2);
    // Cleared before the loop on purpose. With the flag still set, the count would stay at 2 even
    // if these pages passed the refresh on to the Git page, and the last check would prove
    // nothing.
    refreshing = false;

    for (std::string_view path : { "/settings", "/about", "/git-config" }) {
        navigate(window, path);
        window.dispatch_action(RefreshCurrentPage {});
    }
    EXPECT_EQ(git_refreshes, 2);
}

TEST_F(WorkspaceViewTest, WorkspaceActionsNavigate)
{
    auto window = open_signed_out();
    window.dispatch_action(OpenSettingsPage {});
    EXPECT_EQ(path(), "/settings");
    window.draw();
    // Closing the settings page leads to "/git", the page it was opened from.
    window.dispatch_action(CloseWorkspacePage {});
    EXPECT_EQ(path(), "/git");
    window.draw();

    window.dispatch_action(OpenAboutPage {});
    window.draw();
    window.dispatch_action(OpenGitConfigPage {});
    window.draw();
    // The two pages opened last are "/about" and then "/git-config", so one step back from the
    // second is "/about".
    window.dispatch_action(NavigateBack {});
    EXPECT_EQ(path(), "/about");
    window.draw();

    // Signed out: the home page is not refreshed, but shown.
    window.dispatch_action(OpenGithubPage {});
    EXPECT_EQ(path(), "/github");
    // Asking for the page makes it if it does not exist yet. The handle is copied, so that the
    // same entity can be looked at again after the signed-in visit below.
    auto home = view->read(t).page<github_page::GithubPage>(WorkspaceRoute::GithubHome, t);
    EXPECT_FALSE(home.read(t).notifications_task.is_active());
    window.draw();

    AuthStateStore::set(t, AuthAuthenticated { kUser });
    // Leaves the home page first, so that opening it again is a real page change, this time with a
    // user signed in.
    window.dispatch_action(OpenGitPage {});
    window.draw();
    window.dispatch_action(OpenGithubPage {});
    // Checked straight after the action, while the request for the notifications is still under
    // way.
    EXPECT_TRUE(home.read(t).notifications_task.is_active());

    // The Git page listens for none of the settings page's actions.
    window.draw();
    // The home page is on screen here, and the path stays "/github"; on the settings page the same
    // action led to "/git".
    window.dispatch_action(CloseWorkspacePage {});
    EXPECT_EQ(path(), "/github");
}

TEST_F(WorkspaceViewTest, GlobalBarContentsFollowRouteAndState)
{
    auto window = open_signed_out();
    struct Case {
        std::string_view path;
        bool signed_in;
        std::size_t unread;
        std::optional<std::size_t> selected_tab;
        bool refresh, file_search, sign_in;
        std::string_view github_tab_text;
    };
    // Each row sets the sign-in state and the unread count anew. With 12 unread, "/git" signed in
    // reads "GitHub 12", while "/github" signed out reads plain "GitHub"; a count of 0 shows no
    // number either. File search appears on "/git", on a repository's code and on a pull request's
    // changes, but not on the pull request itself.
    const Case cases[] = {
        { "/settings", true, 0, std::nullopt, false, false, false, "GitHub" },
        { "/github/octo/app", true, 0, 1, true, false, false, "GitHub" },
        { "/git", true, 12, 0, true, true, false, "GitHub 12" },
        { "/github", false, 12, 1, true, false, true, "GitHub" },
        { "/github/octo/app/code/src", true, 0, 1, true, true, false, "GitHub" },
        { "/github/octo/app/pull/7/changes", true, 0, 1, true, true, false, "GitHub" },
        { "/github/octo/app/pull/7", true, 0, 1, true, false, false, "GitHub" },
        { "/about", true, 3, std::nullopt, false, false, false, "GitHub 3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AuthStateStore::set(
            t, c.signed_in ? AuthState { AuthAuthenticated { kUser } } : AuthState { AuthUnauthenticated {} });
        NotificationCountStore::set(t, c.unread);
        navigate(window, c.path);
        window.draw();
        ASSERT_TRUE(window.find("workspace-primary-navigation"));
        // An empty `selected_tab` equals neither number, so on the settings and About pages both
        // tabs have to be unselected.
        EXPECT_EQ(window.find("tab-0")->selected, c.selected_tab == 0u);
        EXPECT_EQ(window.find("tab-1")->selected, c.selected_tab == 1u);
        EXPECT_EQ(window.find("tab-1")->text, c.github_tab_text);
        EXPECT_EQ(window.find("workspace-global-refresh").has_value(), c.refresh);
        EXPECT_EQ(window.find("workspace-global-file-search").has_value(), c.file_search);
        EXPECT_EQ(window.find("workspace-global-sign-in").has_value(), c.sign_in);
        EXPECT_TRUE(window.find("workspace-global-command-palette"));
        EXPECT_TRUE(window.find("workspace-auth-menu"));
        // No row puts an update into the store, so the pill must be missing from each of these
        // bars.
        EXPECT_FALSE(window.find("workspace-global-update-download"));
    }
}

TEST_F(WorkspaceViewTest, UpdatePillFollowsTheUpdateState)
{
    auto window = open_signed_out();
    using app_update::AppUpdateState;
    app_update::AvailableAppUpdate update { .latest_version = "0.3.0" };
    struct Case {
        AppUpdateState state;
        std::string_view label;
        bool enabled;
    };
    // Of these states just the running download disables the button. A failed download that still
    // knows its update goes back to the label and the enabled button of an available one, so the
    // user can try again.
    const Case cases[] = {
        { { AppUpdateState::Available { update } }, "New version available", true },
        { { AppUpdateState::Downloading { update } }, "Downloading...", false },
        { { AppUpdateState::ReadyToInstall { { update, "/x" } } }, "Restart to update", true },
        { { AppUpdateState::Failed { "update artifact checksum mismatch", update } }, "New version available", true },
    };
    for (const auto& c : cases) {
        app_update::AppUpdateStore::set_state(t, c.state);
        window.draw();
        auto button = window.find("workspace-global-update-download");
        ASSERT_TRUE(button) << c.label;
        EXPECT_EQ(button->text, c.label);
        EXPECT_EQ(button->enabled, c.enabled) << c.label;
    }
    // A failure without an update (no artifact for this platform) offers nothing.
    app_update::AppUpdateStore::set_error(t, std::nullopt, "Update artifact is missing for this platform.");
    // This failure carries `std::nullopt` in place of an update, unlike the last row of the table,
    // and so the pill goes away altogether.
    window.draw();
    EXPECT_FALSE(window.find("workspace-global-update-download"));
}

// Opens the user menu and returns the texts of its entries from top to bottom. The menu stays
// open, so the caller has to press Escape or choose an entry before calling this again.
std::vector<std::string> open_menu_entries(const gui::test::TestWindow& window)
{
    window.simulate_click("workspace-auth-menu");
    window.draw();
    std::vector<std::string> entries;
    // Entries are numbered from 0 without gaps, so the first id that is not found marks the end.
    // The number belongs to the position and not to the entry: the same entry moves up when one
    // above it is left out.
    for (int i = 0; auto item = window.find("menu-item-" + std::to_string(i)); ++i)
        entries.push_back(item->text);
    return entries;
}

TEST_F(WorkspaceViewTest, GlobalBarTabsNavigate)
{
    auto window = open_signed_out();
    // The first tab leads to Git and the second to GitHub. The draw between the two clicks makes
    // the second one act on the bar of the page just opened.
    window.simulate_click("tab-1");
    EXPECT_EQ(path(), "/github");
    window.draw();
    window.simulate_click("tab-0");
    EXPECT_EQ(path(), "/git");
}

// Down to the smallest window, every entry of the global bar lies inside the window (the
// update pill and the sign-in button included) and the user menu still opens.
TEST_F(WorkspaceViewTest, EveryGlobalBarEntryStaysInsideNarrowWindows)
{
    // Signed out on the Git page is the fullest bar: it has refresh and file search because of the
    // route, and the sign-in button because nobody is signed in. The update set below adds the
    // pill.
    auto window = open_signed_out();
    app_update::AvailableAppUpdate update { .latest_version = "0.3.0" };
    app_update::AppUpdateStore::set_state(
        t, app_update::AppUpdateState { app_update::AppUpdateState::Available { update } });
    // Listed from left to right as they stand in the bar, since the loop below compares each entry
    // with the one before it.
    const std::string_view entries[] = { "tab-0", "tab-1", "workspace-global-refresh",
        "workspace-global-update-download", "workspace-global-file-search", "workspace-global-command-palette",
        "workspace-global-sign-in", "workspace-auth-menu" };
    for (float width : { kMinimumWindowSize.width, 900.f, 1024.f, 1280.f }) {
        SCOPED_TRACE(width);
        window.resize({ width, kMinimumWindowSize.height });
        window.draw();
        // The right edge of the previous entry. Starting from 0, each entry has to begin at or
        // after it, which rules out overlaps, and has to end within `width`, which rules out
        // anything cut off on the right.
        float right_of_last = 0;
        for (auto id : entries) {
            auto entry = window.find(id);
            ASSERT_TRUE(entry) << id;
            EXPECT_GE(entry->bounds.left(), right_of_last) << id << " overlaps the entry before it";
            EXPECT_LE(entry->bounds.right(), width) << id;
            EXPECT_GT(entry->bounds.size.width, 0) << id;
            right_of_last = entry->bounds.right();
        }
        EXPECT_EQ(open_menu_entries(window), (std::vector<std::string> { "Git Config", "Settings", "About" }));
        // The menu is closed again, so that the click at the next width opens it anew.
        window.simulate_keystrokes("escape");
        window.draw();
    }
}

// Two of the three are unread, so a poll sets the count to 2. The first two carry their number at
// the end of the subject's address, as in "pulls/7"; the third is already read and has no address
// at all, which makes it the case with nothing but a repository to open.
constexpr std::string_view kNotifications = R"({"notifications":[
  {"id":"1","repository":{"name":"app","full_name":"octo/app"},"subject":{"title":"Fix","type":"Issue","url":"https://api/x/issues/42"},
   "reason":"mention","unread":true,"updated_at":"2024-01-01T00:00:00Z","url":"u1","subscription_url":"s1"},
  {"id":"2","repository":{"name":"app","full_name":"octo/app"},"subject":{"title":"Add","type":"PullRequest","url":"https://api/x/pulls/7"},
   "reason":"mention","unread":true,"updated_at":"2024-01-01T00:00:00Z","url":"u2","subscription_url":"s2"},
  {"id":"3","repository":{"name":"app","full_name":"octo/app"},"subject":{"title":"v1","type":"Release"},
   "reason":"mention","unread":false,"updated_at":"2024-01-01T00:00:00Z","url":"u3","subscription_url":"s3"}]})";

TEST_F(WorkspaceViewTest, NotificationsArePolledEveryMinuteWhileSignedIn)
{
    server.respond_json("GET", "/github/notifications", std::string(kNotifications));
    open_signed_out();

    // A whole interval passes while signed out, so the timer had its chance and the missing
    // request is due to the sign-in state.
    t.advance_clock(WorkspaceView::kNotificationPollInterval);
    EXPECT_TRUE(server.requests_to("/github/notifications").empty()) << "signed out: no request";

    AuthStateStore::set(t, AuthAuthenticated { kUser });
    // After 59 seconds there is still no request, and one more second brings it. This fixes the
    // interval exactly and shows that signing in does not itself start a poll.
    t.advance_clock(WorkspaceView::kNotificationPollInterval - 1s);
    EXPECT_TRUE(server.requests_to("/github/notifications").empty());
    t.advance_clock(1s);
    EXPECT_EQ(server.requests_to("/github/notifications").size(), 1u);
    EXPECT_EQ(NotificationCountStore::get(t), 2u);

    // The second request is sent and fails, so the count of 2 is what the first answer left and
    // not the result of a poll that never ran.
    server.respond_status("GET", "/github/notifications", 500);
    t.advance_clock(WorkspaceView::kNotificationPollInterval);
    EXPECT_EQ(server.requests_to("/github/notifications").size(), 2u);
    EXPECT_EQ(NotificationCountStore::get(t), 2u) << "a failed poll keeps the count";
}

TEST_F(WorkspaceViewTest, UpdatesAreCheckedAtStartAndEveryTwelveHoursWhileNoneIsKnown)
{
    // Shared, because the app uses the keychain while the case keeps hold of it to release the
    // answer later.
    auto keychain = std::make_shared<HeldCredentialStore>();
    // Has to happen before the window opens; otherwise the sign-in state would be read from the
    // app's usual keychain and be settled before the case could hold it back.
    t.app().set_credential_store(keychain);
    auto window = open();
    // Counts all checks since the start, so the numbers below add up: 1 at start, 2 after twelve
    // hours, 3 after the one asked for by hand.
    auto checks = [&] { return server.requests_to("/desktop/update/check").size(); };
    t.run_until_parked();
    window.draw();
    ASSERT_TRUE(window.find("workspace-loading"));
    EXPECT_EQ(checks(), 0u) << "not while the loading screen is up: the first check waits for the workspace";
    keychain->answer_nothing_stored();
    // Three steps, each needed: the run delivers the keychain's answer, the draw puts the first
    // frame of the workspace on screen, and the second run carries out the check that this frame
    // started.
    t.run_until_parked();
    window.draw();
    t.run_until_parked();
    ASSERT_TRUE(window.find("workspace-global-bar"));
    EXPECT_EQ(checks(), 1u) << "once the workspace is on screen; a failed check changes nothing";
    window.draw();
    t.run_until_parked();
    EXPECT_EQ(checks(), 1u) << "one check at start, however many frames";
    EXPECT_EQ(app_update::AppUpdateStore::try_state(t), std::nullopt);
    // One second short of the interval, that is 43,199 of 43,200 seconds, must not bring a second
    // check. The next second does.
    t.advance_clock(WorkspaceView::kUpdateCheckInterval - 1s);
    EXPECT_EQ(checks(), 1u);
    t.advance_clock(1s);
    EXPECT_EQ(checks(), 2u);

    // An offer shows the notification; while it is known no periodic check runs.
    server.respond_json("POST", "/desktop/update/check",
        R"({"updateAvailable":true,"forceUpdate":false,"currentVersion":"0.2.0","latestVersion":"0.3.0",)"
        R"("minimumSupportedVersion":"0.1.0","releaseNotesUrl":"u",)"
        R"("artifact":{"url":"https://example.test/n.tar.gz","sha256":"ab","size":3}})");
    // Asks directly instead of waiting for the timer, so that the new answer is fetched now.
    view->update(t, [](WorkspaceView& v, auto& cx) { v.check_for_updates(cx); });
    t.run_until_parked();
    auto shown = kit::root_of(window.window(), t)->read(t).notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "New Norla version 0.3.0 available");
    EXPECT_EQ(shown[0].message, "Download the latest version.");
    // The offer has to stay until the user deals with it, so it must not disappear by itself.
    EXPECT_FALSE(shown[0].autohide);
    window.draw();
    EXPECT_TRUE(window.find("workspace-update-changelog"));
    EXPECT_EQ(window.find("workspace-global-update-download")->text, "New version available");
    // A full interval passes with the offer known and the total stays at 3: the timer sends
    // nothing while an update is on offer.
    t.advance_clock(WorkspaceView::kUpdateCheckInterval);
    EXPECT_EQ(checks(), 3u);

    // "Up to date" closes the notification and empties the store: the pill goes.
    server.respond_json("POST", "/desktop/update/check",
        R"({"updateAvailable":false,"forceUpdate":false,"currentVersion":"0.2.0","latestVersion":"0.2.0",)"
        R"("minimumSupportedVersion":"0.1.0","releaseNotesUrl":"u","artifact":null})");
    view->update(t, [](WorkspaceView& v, auto& cx) { v.check_for_updates(cx); });
    t.run_until_parked();
    window.draw();
    EXPECT_TRUE(kit::root_of(window.window(), t)->read(t).notifications().empty());
    EXPECT_FALSE(window.find("workspace-global-update-download"));
}

TEST_F(WorkspaceViewTest, ThePillRestartsIntoAnInstalledUpdate)
{
    int restarts = 0;
    // Takes the place of the real restart, which would end the test process.
    app_update::set_restart_hook([&] { ++restarts; });
    auto window = open_signed_out();
    // The state is set directly, as if download and installation were done, so the click meets the
    // restart and not a new download.
    app_update::AvailableAppUpdate update { .latest_version = "0.3.0" };
    app_update::AppUpdateStore::set_state(
        t, app_update::AppUpdateState { app_update::AppUpdateState::ReadyToInstall { { update, "/x" } } });
    window.draw();
    window.simulate_click("workspace-global-update-download");
    EXPECT_EQ(restarts, 1);
    // The hook refers to the local counter, so it has to be removed before the case returns. The
    // check above does not end the case when it fails, so this line is reached either way.
    app_update::set_restart_hook(nullptr);
}

TEST_F(WorkspaceViewTest, ChosenNotificationsOpenTheirTarget)
{
    server.respond_status("PATCH", "/github/notifications/1/read", 200);
    open_signed_out();
    AuthStateStore::set(t, AuthAuthenticated { kUser });
    auto parsed = nlohmann::json::parse(kNotifications)["notifications"];
    // Builds a notification from the parsed list with the fields these checks depend on: the id,
    // the repository, the type and address of the subject, and whether it is unread.
    auto notification = [&](std::size_t i) {
        api::GithubNotification n;
        n.id = parsed[i]["id"];
        n.repository.full_name = parsed[i]["repository"]["full_name"];
        n.subject.type = parsed[i]["subject"]["type"];
        // The third subject has no address. Reading the missing key from this non-const JSON value
        // would add a null, and converting that to a string throws.
        if (parsed[i]["subject"].contains("url"))
            n.subject.url = parsed[i]["subject"]["url"];
        n.unread = parsed[i]["unread"];
        return n;
    };

    // The notification is unread but the count is already 0, as when the two have drifted apart,
    // so the subtraction has to stop at zero.
    NotificationCountStore::set(t, 0);
    view->update(t, [&](WorkspaceView& v, auto& cx) { v.open_notification(notification(0), cx); });
    t.run_until_parked();
    EXPECT_EQ(NotificationCountStore::get(t), 0u) << "never below zero";
    // An issue opens its repository's page; the issue number does not appear in the path. The page
    // itself is asked for owner and name below, because the path alone would not show that it was
    // given the right repository.
    EXPECT_EQ(path(), "/github/octo/app");
    const auto& repo_page = view->read(t).page<github_repo_page::GithubRepoPage>(WorkspaceRoute::GithubRepo, t).read(t);
    EXPECT_EQ(repo_page.owner + "/" + repo_page.repo, "octo/app");
    EXPECT_EQ(server.requests_to("/github/notifications/1/read").size(), 1u);

    // Starting from 5, one unread notification leaves 4. The count is read before the app is run
    // again, so it falls without waiting for the server's answer.
    NotificationCountStore::set(t, 5);
    view->update(t, [&](WorkspaceView& v, auto& cx) { v.open_notification(notification(1), cx); });
    EXPECT_EQ(NotificationCountStore::get(t), 4u);
    EXPECT_EQ(path(), "/github/octo/app/pull/7");

    view->update(t, [&](WorkspaceView& v, auto& cx) { v.open_notification(notification(2), cx); });
    EXPECT_EQ(NotificationCountStore::get(t), 4u) << "a read notification leaves the count";
    // The same notification, this time with an address, to tell the two outcomes apart: without
    // one the repository's web page opens, with one the list of releases. The release's own number
    // is not used.
    auto release = notification(2);
    release.subject.url = "https://api/x/releases/1";
    view->update(t, [&](WorkspaceView& v, auto& cx) { v.open_notification(release, cx); });
    EXPECT_EQ(t.platform().opened_urls,
        (std::vector<std::string> { "https://github.com/octo/app", "https://github.com/octo/app/releases" }));
}

// The pages not made with the window: a handle reaches them before they first show, and
// a page first shown by its path is made then, once.
TEST_F(WorkspaceViewTest, PagesMadeWhenFirstNeededAnswerTheirHandlesAndPaths)
{
    // The repository lookup is answered with "not found"; the checks below need just the owner and
    // name that the page was given.
    server.respond_status("GET", "/github/repos/octo/app", 404);
    auto window = open_signed_out();
    AuthStateStore::set(t, AuthAuthenticated { kUser });
    EXPECT_FALSE(t.app().try_global<GithubPrDetailsPageHandle>()) << "not made at start";
    EXPECT_FALSE(t.app().try_global<GithubRepoPageHandle>()) << "not made at start";

    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, "octo", "app", 7, std::nullopt, {});
    window.draw();
    EXPECT_EQ(path(), "/github/octo/app/pull/7");
    // The path alone would not prove much: the page's own data shows that the pull request asked
    // for before the page existed did reach it.
    const auto pr_data = view->read(t)
                             .page<github_pr_details_page::GithubPrDetailsPage>(WorkspaceRoute::GithubPr, t)
                             .read(t)
                             .sentry_pr_data();
    EXPECT_EQ(pr_data.at("owner"), "octo");
    EXPECT_EQ(pr_data.at("number"), 7);

    GithubRepoPageHandle::show_with_target(t, "octo", "app", RepoOverviewTarget {});
    window.draw();
    EXPECT_EQ(path(), "/github/octo/app");
    const auto& repo_page = view->read(t).page<github_repo_page::GithubRepoPage>(WorkspaceRoute::GithubRepo, t);
    EXPECT_EQ(repo_page.read(t).owner + "/" + repo_page.read(t).repo, "octo/app");

    // Shown by its path, then again: the same entity, with the state the first showing left.
    navigate(window, "/settings");
    // Copied, so that the entity of the first visit can be compared with the one found after
    // leaving and returning.
    const auto settings = view->read(t).page<settings_page::SettingsPage>(WorkspaceRoute::Settings, t);
    // Automatic switching is on by default. Turning it off leaves a mark that a newly made page
    // would not have.
    settings.update(t, [](settings_page::SettingsPage& page, auto& cx) { page.set_auto_switch_theme(false, cx); });
    navigate(window, "/git");
    navigate(window, "/settings");
    // The same id shows that the page was not made again, and the setting checked after it shows
    // that its state was not reset.
    EXPECT_EQ(
        view->read(t).page<settings_page::SettingsPage>(WorkspaceRoute::Settings, t).entity_id(), settings.entity_id());
    EXPECT_FALSE(settings.read(t).auto_switch_theme());
}

TEST_F(WorkspaceViewTest, UserMenuOffersThePagesNotShownAndSignOutWhenSignedIn)
{
    auto window = open_signed_out();
    navigate(window, "/github");
    EXPECT_EQ(open_menu_entries(window), (std::vector<std::string> { "Git Config", "Settings", "About" }));
    window.simulate_keystrokes("escape");

    AuthStateStore::set(t, AuthAuthenticated { kUser });
    navigate(window, "/settings");
    // The settings page leaves out its own entry, so "About" moves up to position 1 and "Sign out"
    // stands at position 2.
    EXPECT_EQ(open_menu_entries(window), (std::vector<std::string> { "Git Config", "About", "Sign out" }));
    window.simulate_keystrokes("escape");

    navigate(window, "/github/octo/app/pull/7");
    auto entries = open_menu_entries(window);
    EXPECT_EQ(entries, (std::vector<std::string> { "Git Config", "Settings", "About", "Sign out" }));

    // Sign out: the Git page signs out, the count goes to 0.
    NotificationCountStore::set(t, 7);
    // On the pull request page all three page entries are offered, which puts "Sign out" at
    // position 3. The count was raised to 7 beforehand so that its fall to 0 can be seen.
    window.simulate_click("menu-item-3");
    window.draw();
    EXPECT_TRUE(std::holds_alternative<AuthUnauthenticated>(AuthStateStore::get(t)));
    EXPECT_EQ(NotificationCountStore::get(t), 0u);

    // Choosing a page entry navigates.
    EXPECT_EQ(open_menu_entries(window), (std::vector<std::string> { "Git Config", "Settings", "About" }));
    // After signing out, position 1 is "Settings", as in the list just read.
    window.simulate_click("menu-item-1");
    EXPECT_EQ(path(), "/settings");
}

TEST_F(WorkspaceViewTest, KeyBadgesShowTheCurrentBindings)
{
    auto window = open_signed_out();
    int git_refreshes = 0;
    // This handle never reports a refresh in progress, so each request gets through and the
    // counter equals the number of refreshes asked for.
    t.app().set_global(GitPageHandle {
        .refresh_page_fn = [&](gui::App&) { ++git_refreshes; },
        .is_refreshing_fn = [](gui::App&) { return false; },
    });
    ASSERT_TRUE(window.find("workspace-global-refresh"));
    EXPECT_EQ(window.find("workspace-global-refresh")->text, "Ctrl+R");
    EXPECT_EQ(window.find("workspace-global-command-palette")->text, "Command palette Ctrl+K");
    EXPECT_EQ(window.find("workspace-global-file-search")->text, "File search Ctrl+P");

    shortcuts::ShortcutOverrides::set(t, { { shortcuts::ShortcutId::RefreshCurrentPage, "ctrl-shift-f5" } });
    // The override is set first and the bindings are installed after it, so that they are built
    // with the new keystroke. The checks cover both sides: the badge turns "ctrl-shift-f5" into
    // "Ctrl+Shift+F5", and the same keystroke starts one refresh.
    shortcuts::install_app_key_bindings(t);
    window.draw();
    EXPECT_EQ(window.find("workspace-global-refresh")->text, "Ctrl+Shift+F5");
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-shift-f5"));
    EXPECT_EQ(git_refreshes, 1);
}

TEST_F(WorkspaceViewTest, RecordingAShortcutOnTheSettingsPage)
{
    auto window = open_signed_out();
    navigate(window, "/settings");
    // Switches the settings page to the section that holds the shortcuts.
    window.simulate_click("settings-page-1");
    window.draw();
    // The search finds a row by its keystroke too.
    window.simulate_click("settings-search");
    // Typed as text into the search box, not pressed as a key. "ctrl-u" is the default keystroke
    // of "Pull Changes", so that row stays and the one of the command palette goes.
    window.simulate_text("ctrl-u");
    window.draw();
    EXPECT_FALSE(window.find("settings-shortcut-edit-show_command_palette"));
    EXPECT_TRUE(window.find("settings-shortcut-edit-pull_changes"));
    // Selects all of the search text and deletes it, so the next text replaces the old one instead
    // of being added to it.
    window.simulate_keystrokes("ctrl-a backspace");
    window.simulate_text("Pull Changes");
    window.draw();
    // Starts recording. From here the row offers "cancel" in place of "edit", and the id found
    // tells the cases below which of the two states the row is in.
    window.simulate_click("settings-shortcut-edit-pull_changes");
    window.draw();
    ASSERT_TRUE(window.find("settings-shortcut-cancel-pull_changes"));
    EXPECT_EQ(window.find("settings-shortcut-cancel-pull_changes")->text, "Recording...");
    EXPECT_TRUE(window.find("settings-shortcut-hint-pull_changes"));

    // Refused keystrokes keep recording and say why; workspace bindings stay quiet.
    window.simulate_keystrokes("ctrl-k");
    window.draw();
    ASSERT_TRUE(window.find("settings-shortcut-error-pull_changes"));
    // Ctrl+K belongs to the command palette, whose context overlaps with this one. The keystroke
    // is refused with the name of the other command, and the palette does not open.
    EXPECT_EQ(window.find("settings-shortcut-error-pull_changes")->text,
        "Conflicts with \"Command Palette\" in an overlapping context.");
    // A bare letter is refused for another reason, and the new message replaces the earlier one.
    window.simulate_keystrokes("k");
    window.draw();
    EXPECT_EQ(window.find("settings-shortcut-error-pull_changes")->text,
        "Shortcut must include Command, Control, Alt, or a function key.");
    window.simulate_keystrokes("ctrl-1");
    window.draw();
    EXPECT_EQ(path(), "/settings") << "no binding fires while recording";

    // This keystroke is taken, which also proves that the three before it left the recording
    // running: had one of them been accepted, this one would not have been recorded.
    window.simulate_keystrokes("ctrl-alt-u");
    window.draw();
    EXPECT_FALSE(window.find("settings-shortcut-cancel-pull_changes"));
    ASSERT_TRUE(window.find("settings-shortcut-keystroke-pull_changes"));
    EXPECT_EQ(window.find("settings-shortcut-keystroke-pull_changes")->text, "ctrl-alt-u");
    EXPECT_TRUE(window.find("settings-shortcut-reset-pull_changes"));
    // The override is already in the stored settings at this point, with no separate saving step.
    EXPECT_EQ(config::ConfigStore::load_shortcut_overrides().at(shortcuts::ShortcutId::PullChanges), "ctrl-alt-u");

    // Escape ends recording without a change; Reset drops the override.
    window.simulate_click("settings-shortcut-edit-pull_changes");
    window.draw();
    window.simulate_keystrokes("escape");
    window.draw();
    ASSERT_TRUE(window.find("settings-shortcut-keystroke-pull_changes"));
    EXPECT_EQ(window.find("settings-shortcut-keystroke-pull_changes")->text, "ctrl-alt-u");
    window.simulate_click("settings-search");
    window.simulate_keystrokes("ctrl-a backspace");
    window.simulate_text("Go to Settings");
    window.draw();
    // A row that was never changed: cancelling here must not create an override, and the missing
    // reset button shows that it did not.
    window.simulate_click("settings-shortcut-edit-open_settings_page");
    window.simulate_keystrokes("escape");
    window.draw();
    EXPECT_TRUE(window.find("settings-shortcut-edit-open_settings_page"));
    EXPECT_FALSE(window.find("settings-shortcut-reset-open_settings_page"));
    window.simulate_click("settings-search");
    window.simulate_keystrokes("ctrl-a backspace");
    window.simulate_text("Pull");
    window.draw();
    // Reset brings back the default "ctrl-u" and removes the entry from the stored settings.
    // Storing the default as an override would show the same keystroke but leave the list
    // non-empty.
    window.simulate_click("settings-shortcut-reset-pull_changes");
    window.draw();
    EXPECT_FALSE(window.find("settings-shortcut-reset-pull_changes"));
    ASSERT_TRUE(window.find("settings-shortcut-keystroke-pull_changes"));
    EXPECT_EQ(window.find("settings-shortcut-keystroke-pull_changes")->text, "ctrl-u");
    EXPECT_TRUE(config::ConfigStore::load_shortcut_overrides().empty());
}

TEST_F(WorkspaceViewTest, UpdateNotificationReplacesAnEarlierOne)
{
    auto window = open_signed_out();
    view->read(t).show_update_notification({ .latest_version = "0.3.0" }, t);
    // The second offer comes while the first is still showing. One notification with the title of
    // 0.3.1 means that it was replaced and not stacked.
    view->read(t).show_update_notification({ .latest_version = "0.3.1" }, t);
    auto root = kit::root_of(window.window(), t);
    ASSERT_TRUE(root);
    auto shown = root->read(t).notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "New Norla version 0.3.1 available");
}

TEST_F(WorkspaceViewTest, ThemeFollowsTheDesktopOnlyWithAutoSwitch)
{
    auto window = open_signed_out();
    // Asking for the settings page makes it if necessary. The rest depends on this default, so the
    // case stops here if it does not hold.
    ASSERT_TRUE(
        view->read(t).page<settings_page::SettingsPage>(WorkspaceRoute::Settings, t).read(t).auto_switch_theme())
        << "the default";
    t.platform().set_appearance(gui::Appearance::Dark);
    window.draw();
    EXPECT_TRUE(kit::Theme::of(t).is_dark());
    // The mode is stored as well as applied, so it would still hold after a restart.
    EXPECT_TRUE(config::ConfigStore::load_app_settings().dark_mode);

    view->read(t)
        .page<settings_page::SettingsPage>(WorkspaceRoute::Settings, t)
        .update(t, [](settings_page::SettingsPage& page, auto& cx) { page.set_auto_switch_theme(false, cx); });
    // The desktop turns light while the theme is dark, so the two now differ. With automatic
    // switching off, both the theme and the stored mode have to stay dark.
    t.platform().set_appearance(gui::Appearance::Light);
    window.draw();
    EXPECT_TRUE(kit::Theme::of(t).is_dark());
    EXPECT_TRUE(config::ConfigStore::load_app_settings().dark_mode);
}

// The rows of the open command palette (or file search), as shown.
std::vector<std::string> palette_rows(const gui::test::TestWindow& window, std::string_view prefix)
{
    std::vector<std::string> rows;
    // The position is added to `prefix`, counting from 0, and the first missing id ends the list,
    // so the rows come back in the order shown.
    for (int i = 0; auto row = window.find(std::string(prefix) + std::to_string(i)); ++i)
        rows.push_back(row->text);
    return rows;
}

TEST_F(WorkspaceViewTest, CommandPaletteOpensFromTheGlobalBarAndItsKeyWithTheShellsCommands)
{
    auto window = open_signed_out();
    shortcuts::install_app_key_bindings(t);
    navigate(window, "/about");
    window.simulate_click("workspace-global-command-palette");
    window.draw();
    // On the About page while signed out: the page's own entry is left out, and so are the two
    // commands for GitHub.
    EXPECT_EQ(palette_rows(window, "command-palette-item-"),
        (std::vector<std::string> { "Go to Git", "Go to Git Config", "Go to Settings", "Send Feedback" }));
    // Typed without clicking anywhere first, as the palette takes the keyboard when it opens. The
    // text narrows the list to the command wanted, and Enter runs it.
    window.simulate_text("settings");
    window.simulate_keystrokes("enter");
    window.draw();
    EXPECT_EQ(path(), "/settings");
    EXPECT_FALSE(kit::has_active_dialog(window.window(), t));

    // Signed in, on the settings page, through the key: Send Feedback closes the palette
    // and opens the feedback dialog.
    AuthStateStore::set(t, AuthAuthenticated { kUser });
    window.draw();
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-k"));
    window.draw();
    // Signing in adds the two commands for GitHub, and the page on screen decides the rest: "Go to
    // Settings" is gone and "Go to About" is back.
    EXPECT_EQ(palette_rows(window, "command-palette-item-"),
        (std::vector<std::string> {
            "Go to Git", "Go to GitHub", "Open from GitHub URL", "Go to Git Config", "Go to About", "Send Feedback" }));
    window.simulate_text("feedback");
    window.simulate_keystrokes("enter");
    window.draw();
    // The feedback dialog follows once the palette has closed, so the app runs and another frame
    // is drawn before its title is looked for.
    t.run_until_parked();
    window.draw();
    EXPECT_FALSE(window.find("command-palette-error"));
    const auto title = window.find("alert-dialog-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "Send Feedback");

    // A pasted pull-request address opens the pull-request page.
    window.simulate_keystrokes("escape");
    window.simulate_keystrokes("ctrl-k");
    window.draw();
    // The address ends in "/files", but the path opened is the plain one of the pull request,
    // without "/changes".
    window.simulate_text("https://github.com/octo/app/pull/7/files");
    window.simulate_keystrokes("enter");
    window.draw();
    EXPECT_EQ(path(), "/github/octo/app/pull/7");
}

TEST_F(WorkspaceViewTest, PagesAddTheirOwnCommandsAndFilesThroughTheRegistrationPoint)
{
    auto window = open_signed_out();
    shortcuts::install_app_key_bindings(t);
    using ui::command_palette::CommandPaletteAction;
    using ui::command_palette::CommandPaletteCommand;
    using ui::command_palette::CommandPalettePageKind;
    int commits = 0;
    palette::PagePalettes::register_commands(t, CommandPalettePageKind::Git, [&](gui::Window&, gui::App&) {
        palette::PageCommands page;
        page.config.commands = { CommandPaletteCommand::commit(), CommandPaletteCommand::pull() };
        // An empty optional means that the page does not handle the action and leaves it to the
        // shell; a result means that it was handled, and one without an error closes the palette.
        // This handler takes "Commit" and passes on everything else.
        page.on_action = [&](const CommandPaletteAction& action, gui::Window&,
                             gui::App&) -> std::optional<palette::CommandPaletteResult> {
            if (!action.is<CommandPaletteAction::Commit>())
                return std::nullopt;
            ++commits;
            return palette::CommandPaletteResult {};
        };
        return page;
    });
    window.simulate_keystrokes("ctrl-k");
    window.draw();
    auto rows = palette_rows(window, "command-palette-item-");
    // The rows are read by position below, so the case must stop here if fewer than three are
    // shown. The page's own commands come first, in the order given, and the shell's follow.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Commit");
    EXPECT_EQ(rows[1], "Pull");
    EXPECT_EQ(rows[2], "Go to Git Config");
    // Nothing was typed, so Enter runs the first row, which is "Commit".
    window.simulate_keystrokes("enter");
    window.draw();
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(kit::has_active_dialog(window.window(), t));
    window.simulate_keystrokes("ctrl-k");
    window.draw();
    // "Pull" is listed by the page, yet its handler passes it on, and the shell does not know it
    // either. The palette then stays open with an error, which is why it has to be closed with
    // Escape.
    window.simulate_text("pull");
    window.simulate_keystrokes("enter");
    window.draw();
    EXPECT_EQ(window.find("command-palette-error")->text, "Command not available.") << "neither page nor shell";
    window.simulate_keystrokes("escape");
    window.draw();

    // No files offered: the file search opens with nothing listed.
    window.simulate_click("workspace-global-file-search");
    window.draw();
    EXPECT_TRUE(window.find("search-file-list"));
    window.simulate_keystrokes("escape");
    window.draw();
    EXPECT_FALSE(kit::has_active_dialog(window.window(), t));

    std::vector<std::string> opened;
    palette::PagePalettes::register_file_search(t, CommandPalettePageKind::Git, [&](gui::Window&, gui::App&) {
        palette::PageFileSearch files;
        // Given out of order on purpose, so that the sorted list cannot come about by chance. The
        // rows are shown with the file name first and its folder after it, as in "a.rs src".
        for (std::string p : { "src/b.rs", "README.md", "src/a.rs" })
            files.entries.push_back({ p, p });
        files.sort = true;
        files.on_open = ui::search_file_palette::make_open_handler(
            [&](std::string path, gui::Window&, gui::App&) -> ui::search_file_palette::SearchFileResult {
                opened.push_back(path);
                return {};
            });
        return files;
    });
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-p"));
    window.draw();
    EXPECT_EQ(
        palette_rows(window, "search-file-item-"), (std::vector<std::string> { "README.md", "a.rs src", "b.rs src" }));
    // The first row, "README.md", is selected when the search opens; one step down reaches "a.rs
    // src". The handler receives the full path "src/a.rs" and not the text of the row.
    window.simulate_keystrokes("down enter");
    window.draw();
    EXPECT_EQ(opened, (std::vector<std::string> { "src/a.rs" }));
    EXPECT_FALSE(kit::has_active_dialog(window.window(), t));
}

// With the terminal holding the keyboard, a press elsewhere on the page takes it: the
// next Ctrl+K opens the palette instead of reaching the shell. A press in the terminal
// keeps it there.
TEST_F(WorkspaceViewTest, APressOnThePageTakesTheKeyboardFromTheTerminal)
{
    // A repository with one commit and no changes after it, so there is something to open but
    // nothing to list as changed.
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("first");
    // Stored before the window opens, so that the Git page finds a repository to show when it is
    // made.
    config::ConfigStore::persist_recent_repository(repo.path());
    auto window = open_signed_out();
    shortcuts::install_app_key_bindings(t);
    AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "admin", .role = UserRole::Admin } });
    t.run_until_parked();
    window.draw();
    // Everything below needs the terminal, so the case stops here if no listener takes the action.
    ASSERT_TRUE(window.dispatch_action(ToggleTerminalSidebar {}));
    t.run_until_parked();
    window.draw();
    const auto& git = view->read(t).page<git_page::GitPage>(WorkspaceRoute::Git, t);
    // The terminal's own handle is kept, so that the checks can tell the terminal holding the
    // keyboard from the page around it holding it.
    const gui::FocusHandle terminal = git.read(t).terminal_view().read(t).focus_handle();
    ASSERT_TRUE(terminal.is_focused(window.window()));

    // A press inside the panel comes first and must leave the keyboard where it is; the press in
    // the diff area after it is the one that takes it away.
    window.simulate_click("git-terminal-panel");
    t.run_until_parked();
    EXPECT_TRUE(terminal.is_focused(window.window()));

    window.simulate_click("git-diff-area");
    t.run_until_parked();
    window.draw();
    // Asks for the page's own handle, not for something inside the page: the terminal is part of
    // the page too, so a looser check would pass even if it had kept the keyboard.
    EXPECT_TRUE(git.read(t).focus_handle().is_focused(window.window()));
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-k"));
    window.draw();
    EXPECT_TRUE(window.find("command-palette-item-0"));
    window.simulate_keystrokes("escape");
    window.draw();

    // Nothing changed in the repository: Ctrl+P opens the file search all the same.
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-p"));
    window.draw();
    EXPECT_TRUE(window.find("search-file-list"));
}

} // namespace
} // namespace workspace
