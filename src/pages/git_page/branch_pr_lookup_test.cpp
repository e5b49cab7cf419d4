// The current branch's pull request against the fake backend, on a scratch repository
// whose origin is a GitHub address and whose branches look published (an upstream and
// its remote-tracking ref, without a real push); and the header that shows it, in a
// narrow window and in its gallery.

#include "pages/git_page/git_page_harness.h"
#include "pages/git_page/git_palette.h"

#include "gui/credentials.h"
#include "platform/sentry/client.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/off_ui_thread.h"
#include "workspace/sign_in/sign_in.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"
#include "workspace/telemetry/error_reporting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace workspace::git_page {
namespace {

using namespace std::chrono_literals;
using git_test::ScratchRepo;

class BranchPrLookupTest : public GitPageTest {
protected:
    BranchPrLookupTest()
    {
        // Signed in from the start: a token in the keychain that the backend knows.
        auto keychain = std::make_shared<gui::MemoryCredentialStore>();
        (void)keychain->write_credentials("norla_auth", "bearer", { 't', 'o', 'k' });
        t.app().set_credential_store(keychain);
        (void)backend();
        NotificationCountStore::install(t, 0);
        sign_in::SignIn::install(t);

        repo.write("a.txt", "a\n");
        repo.commit_all("base");
        repo.git({ "remote", "add", "origin", "https://github.com/acme/widgets.git" });
        publish("feature/retry-budget");
        remember_repository(repo);
    }

    // Checks out `branch` (made at HEAD when new) as if it had been pushed.
    void publish(const std::string& branch) const
    {
        repo.git({ "checkout", "-q", "-B", branch });
        repo.git({ "update-ref", "refs/remotes/origin/" + branch, "HEAD" });
        repo.git({ "config", "branch." + branch + ".remote", "origin" });
        repo.git({ "config", "branch." + branch + ".merge", "refs/heads/" + branch });
    }

    void open_page() { PageTest::open_page({ 1280, 720 }); }

    // The page applies a status snapshot of the repository as it is now, without running
    // the loop: whatever the lookup started stays in flight.
    void apply_snapshot_now()
    {
        auto snapshot = test_support::off_ui_thread([&] { return take_reload_snapshot(repo.path(), false); });
        ASSERT_TRUE(snapshot);
        page->update(t.app(), [&](GitPage& page, gui::Context<GitPage>& cx) {
            page.apply_status_snapshot(std::move(*snapshot), SnapshotSource::Reload, cx);
        });
    }
    void switch_to(const std::string& branch)
    {
        publish(branch);
        apply_snapshot_now();
        t.run_until_parked();
    }

    // The branch "shipped" had pull request 31, merged.
    void answer_shipped_as_merged()
    {
        backend().respond("GET", "/github/repos/acme/widgets/pr/branch?branch=shipped", 200,
            R"({"pullRequest":{"number":31,"title":"Shipped","state":"closed","created_at":"2025-01-01T00:00:00Z",)"
            R"("closed_at":"2025-01-02T00:00:00Z","merged_at":"2025-01-02T00:00:00Z","draft":false,)"
            R"("updated_at":"2025-01-02T00:00:00Z","comments_count":0,"author":{"login":"mira-dev"},"labels":[],)"
            R"("repository":{"owner":"acme","repo":"widgets"}}})");
    }
    // An administrator, so the header shows the terminal toggle too.
    void sign_in_as_admin()
    {
        AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "dev", .role = UserRole::Admin } });
        t.run_until_parked();
        window->draw();
    }
    // A branch with a commit of its own and no upstream.
    void start_unpublished(const std::string& branch)
    {
        repo.git({ "checkout", "-q", "-b", branch });
        repo.write("b.txt", "b\n");
        repo.commit_all("work");
    }

    BranchPrView view() { return page->read(t).branch_pr_view(); }
    std::size_t lookups() { return backend().requests_to("/github/repos/acme/widgets/pr/branch").size(); }

    ScratchRepo repo;
};

TEST_F(BranchPrLookupTest, TheStateFollowsWhatTheBackendKnowsOfEachBranch)
{
    // The crash-reporting service, to see what a failed lookup reports.
    test_support::FakeHttpServer reports;
    reports.respond_json("POST", "/api/1/envelope/", "{}");
    auto guard = sentry_context::start_error_reporting("http://key@127.0.0.1:" + std::to_string(reports.port()) + "/1");
    ASSERT_TRUE(guard);

    answer_shipped_as_merged();
    backend().respond("GET", "/github/repos/acme/widgets/pr/branch?branch=broken", 500, R"({"error":"boom"})");
    open_page();
    ASSERT_TRUE(std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(t)));

    struct Case {
        std::string branch;
        BranchPrState state;
        std::optional<std::uint64_t> number;
        std::string header; // the header's pull-request button, "" for none
    };
    const Case cases[] = {
        { "feature/retry-budget", BranchPrState::OpenPr, 42, "git-open-branch-pr: Open PR #42" },
        { "shipped", BranchPrState::MergedPr, 31, "git-open-branch-pr: Open PR #31" },
        { "fresh", BranchPrState::NoPr, std::nullopt, "git-create-branch-pr: Create PR" },
        { "broken", BranchPrState::Failed, std::nullopt, "" },
    };
    auto header_button = [&] {
        window->draw();
        for (std::string_view id : { "git-branch-pr-status", "git-open-branch-pr", "git-create-branch-pr",
                 "git-publish-and-create-branch-pr" })
            if (auto found = window->find(id))
                return std::string(id) + ": " + found->text;
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        if (c.branch != "feature/retry-budget")
            switch_to(c.branch);
        auto v = view();
        EXPECT_EQ(v.state, c.state);
        ASSERT_TRUE(v.context);
        EXPECT_EQ(*v.context, (GithubBranchContext { "acme", "widgets", c.branch }));
        EXPECT_EQ(v.pull_request ? std::optional(v.pull_request->number) : std::nullopt, c.number);
        // "Create PR" only where the backend said there is none.
        EXPECT_EQ(page->read(t).create_pull_request_branch_context(t).has_value(), c.state == BranchPrState::NoPr);
        EXPECT_EQ(header_button(), c.header);
        // The palette offers "Create pull request" on the same rule.
        bool offered = false;
        page->update(t.app(), [&](GitPage& p, auto&) {
            for (const auto& command : GitPalette::config(p, t).commands)
                offered = offered || command.title == "Create pull request";
        });
        EXPECT_EQ(offered, c.state == BranchPrState::NoPr);
    }
    EXPECT_EQ(lookups(), 4u);
    ASSERT_TRUE(platform::sentry::flush(5s));
    // The failed lookup, once (the client reports the status 500 apart).
    auto sent = reports.requests_to("/api/1/envelope/");
    EXPECT_EQ(std::ranges::count_if(
                  sent, [](const auto& r) { return r.body.find("git.branch_pr_lookup") != std::string::npos; }),
        1);

    // Polls with nothing changed keep the answer and ask nothing.
    apply_snapshot_now();
    t.run_until_parked();
    EXPECT_EQ(view().state, BranchPrState::Failed);
    EXPECT_EQ(lookups(), 4u);

    // A branch without an upstream, a detached HEAD and signing out: no lookup at all.
    repo.git({ "checkout", "-q", "-b", "local-only" });
    apply_snapshot_now();
    EXPECT_EQ(view().state, BranchPrState::None);
    repo.git({ "checkout", "-q", "--detach" });
    apply_snapshot_now();
    EXPECT_EQ(view().state, BranchPrState::None);
    switch_to("feature/retry-budget");
    EXPECT_EQ(view().state, BranchPrState::OpenPr);
    AuthStateStore::set(t, AuthUnauthenticated {});
    EXPECT_EQ(view().state, BranchPrState::None);
    EXPECT_EQ(lookups(), 5u);
}

TEST_F(BranchPrLookupTest, AnswersOvertakenByABranchSwitchAreNeverShown)
{
    open_page();
    ASSERT_EQ(view().state, BranchPrState::OpenPr);

    // To "fresh" and back before any answer is in: the header never shows #42 for
    // "fresh", and only the lookup started last is applied.
    publish("fresh");
    apply_snapshot_now();
    EXPECT_EQ(view().state, BranchPrState::Loading);
    EXPECT_FALSE(view().pull_request);
    EXPECT_EQ(view().context->branch, "fresh");
    publish("feature/retry-budget");
    apply_snapshot_now();
    EXPECT_EQ(view().state, BranchPrState::Loading);
    t.run_until_parked();
    EXPECT_EQ(view().state, BranchPrState::OpenPr);
    EXPECT_EQ(view().pull_request->number, 42u);

    // The other way round: "fresh" is started last, so its "none" wins over #42.
    apply_snapshot_now(); // same branch: nothing new
    page->update(t.app(), [](GitPage& page, auto& cx) { page.refresh_branch_pr_lookup(cx); });
    publish("fresh");
    apply_snapshot_now();
    t.run_until_parked();
    EXPECT_EQ(view().state, BranchPrState::NoPr);
    EXPECT_EQ(view().context->branch, "fresh");
}

TEST_F(BranchPrLookupTest, ACreatedPullRequestShowsAtOnceOnlyForTheBranchItWasCreatedFor)
{
    publish("fresh");
    open_page();
    ASSERT_EQ(view().state, BranchPrState::NoPr);
    const std::size_t asked = lookups();

    api::GithubPullRequest created;
    created.number = 43;
    created.repository = { "acme", "widgets" };
    page->update(t.app(), [&](GitPage& page, auto& cx) {
        page.apply_created_pull_request({ "acme", "widgets", "elsewhere" }, created, cx);
    });
    EXPECT_EQ(view().state, BranchPrState::NoPr);
    page->update(t.app(), [&](GitPage& page, auto& cx) {
        page.apply_created_pull_request({ "acme", "widgets", "fresh" }, created, cx);
    });
    EXPECT_EQ(view().state, BranchPrState::OpenPr);
    EXPECT_EQ(view().pull_request->number, 43u);
    t.run_until_parked();
    EXPECT_EQ(lookups(), asked);
}

TEST_F(BranchPrLookupTest, PublishingABranchThenCreatingItsPullRequestFromTheTemplate)
{
    backend().respond("GET", "/github/repos/acme/widgets/trees/main?recursive=1", 200,
        R"({"sha":"t","truncated":false,"tree":[{"path":".github/pull_request_template.md","mode":"100644",)"
        R"("type":"blob","sha":"1"}]})");
    backend().respond("GET", "/github/file", 200, R"({"content":"## Summary\n"})");
    start_unpublished("fresh");
    // origin is a missing folder first, then a local bare repository; the GitHub address
    // the page names the branch by is another remote's.
    repo.git({ "remote", "set-url", "origin", (scratch.path() / "missing").string() });
    repo.git({ "remote", "add", "github", "https://github.com/acme/widgets.git" });
    open_page();
    ASSERT_TRUE(page->read(t).status().has_unpublished_commits);
    EXPECT_EQ(view().state, BranchPrState::None);
    // The header's "Publish and Create PR".
    window->draw();
    ASSERT_TRUE(window->find("git-publish-and-create-branch-pr"));
    window->simulate_click("git-publish-and-create-branch-pr");
    t.run_until_parked();
    window->draw();
    EXPECT_FALSE(page->read(t).remote().publish_in_flight());
    EXPECT_FALSE(page->read(t).remote().sync_in_flight());
    EXPECT_FALSE(kit::has_active_dialog(window->window(), t));
    auto notifications = kit::root_of(window->window(), t)->read(t).notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Publish branch failed");

    ScratchRepo remote(git_test::RepoKind::Bare);
    repo.git({ "remote", "set-url", "origin", remote.path() });
    page->update(t.app(), [](GitPage& page, auto& cx) { page.remote().publish_and_create_pull_request(page, cx); });
    t.run_until_parked();
    window->draw();
    EXPECT_NE(remote.git({ "rev-parse", "refs/heads/fresh" }), "");
    ASSERT_TRUE(kit::has_active_dialog(window->window(), t));
    // The published branch was looked up: none yet.
    EXPECT_EQ(view().state, BranchPrState::NoPr);
    const std::size_t asked = lookups();

    window->simulate_text("Retry work");
    window->simulate_click("submit-create-pull-request");
    t.run_until_parked();
    window->draw();
    auto created = backend().requests_to("/github/repos/acme/widgets/pr");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].query, "branch=fresh");
    EXPECT_EQ(nlohmann::json::parse(created[0].body),
        (nlohmann::json { { "title", "Retry work" }, { "base", "main" }, { "body", "## Summary" } }));
    EXPECT_FALSE(kit::has_active_dialog(window->window(), t));
    EXPECT_EQ(view().state, BranchPrState::OpenPr);
    EXPECT_EQ(view().pull_request->number, 43u);
    EXPECT_EQ(lookups(), asked);
}

TEST_F(BranchPrLookupTest, InANarrowWindowTheSelectsGiveWayAndEveryButtonStaysInView)
{
    // The longest pull-request label, a long branch name and a notification on screen.
    start_unpublished("feature/retry-budget-with-exponential-backoff-and-jitter");
    open_page();
    sign_in_as_admin();
    kit::push_notification(window->window(), t,
        kit::Notification { .type = kit::NotificationType::Error, .title = "Push failed", .message = "rejected" });
    const char* in_order[] = { "git-header-repo-select", "git-header-branch-select", "branch-ahead-push",
        "branch-behind-pull", "git-fetch-button", "git-publish-and-create-branch-pr", "git-toggle-terminal-sidebar" };
    struct Case {
        float width;
        float min_select_width, max_select_width;
    };
    // The selects shrink from their 350 px, not below 140 px.
    for (const Case& c : { Case { 800, 140, 300 }, Case { 1400, 350, 350 } }) {
        SCOPED_TRACE(c.width);
        window->resize({ c.width, 600 });
        t.run_until_parked();
        window->draw();
        float previous_right = 0;
        for (const char* id : in_order) {
            SCOPED_TRACE(id);
            auto found = window->find(id);
            ASSERT_TRUE(found);
            const gui::Bounds b = found->bounds;
            EXPECT_GE(b.origin.x, previous_right);
            EXPECT_LE(b.origin.x + b.size.width, c.width);
            previous_right = b.origin.x + b.size.width;
        }
        for (const char* id : { "git-header-repo-select", "git-header-branch-select" }) {
            const float width = window->find(id)->bounds.size.width;
            EXPECT_GE(width, c.min_select_width) << id;
            EXPECT_LE(width, c.max_select_width) << id;
        }
        // The notification keeps clear of the header.
        auto header = window->find("git-header")->bounds;
        EXPECT_GE(window->find("notifications")->bounds.origin.y, header.origin.y + header.size.height);
    }
}

// The header with each pull-request state, light and dark, in build/screenshots/git_page/.
TEST_F(BranchPrLookupTest, HeaderGallery)
{
    answer_shipped_as_merged();
    open_page();
    sign_in_as_admin();
    auto capture = [&](const std::string& name, std::string_view button) {
        t.run_until_parked();
        window->draw();
        ASSERT_TRUE(window->find(button)) << name;
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, *window, "git_page", name));
    };
    // Through the page's own reload, which also refreshes the branch select.
    auto reload = [&] {
        GitPageHandle::refresh_page(t);
        t.run_until_parked();
    };
    capture("header-open-pr", "git-open-branch-pr");
    publish("shipped");
    reload();
    capture("header-merged-pr", "git-open-branch-pr");
    publish("fresh");
    reload();
    capture("header-create-pr", "git-create-branch-pr");
    start_unpublished("local-work");
    reload();
    capture("header-publish-and-create-pr", "git-publish-and-create-branch-pr");
}

} // namespace
} // namespace workspace::git_page
