/*
 * Follows a stored crash report through the offer in a test window, against a fake backend and a
 * scratch data folder. Each test gets a report first, from a child process that panics or from
 * `persisted_report`, then opens the window, clicks a button and checks three places: the
 * notifications shown, the requests the backend received and whether `pending.json` is still
 * there. Background work finishes only once `run_until_parked` has been called, so checks on an
 * upload come after it.
 */
#include "workspace/crash_report/startup_crash_notification.h"

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "workspace/crash_report/crash_reporter.h"
#include "workspace/stores/workspace_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace workspace::crash_report {
namespace {

namespace fs = std::filesystem;

class StartupCrashNotificationTest : public ::testing::Test {
protected:
    StartupCrashNotificationTest()
    {
        ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
    }
    ~StartupCrashNotificationTest() override { ::unsetenv("XDG_DATA_HOME"); }

    // The window of the next start, with the backend client signed in. The backend and the
    // app start here, so that a death test before it forks a process without their threads.
    gui::test::TestWindow open_window()
    {
        // Started first because the client is built from its address.
        backend_ = std::make_unique<test_support::FakeBackend>();
        t_ = std::make_unique<gui::test::TestApp>();
        auto client = api::ApiClient::with_base_url(backend_->base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        // `send` fetches its client from this global, so it must be set before a click.
        t_->app().set_global(WorkspaceApi { client });
        return kit::test::open_kit_window(*t_, [](gui::Window&, gui::App&) { return gui::AnyElement("Page"); });
    }

    // The draw comes first because an offer made with `offer_startup_crash_report` waits for the
    // next frame; without it the list would still be empty.
    std::vector<kit::Notification> shown(const gui::test::TestWindow& window)
    {
        window.draw();
        return kit::root_of(window.window(), *t_)->read(*t_).notifications();
    }

    // Writes a real record without a crash, so that a test can tell from the file whether the
    // report was kept or dropped.
    StartupCrashReport persisted_report()
    {
        StartupCrashReport report = build_crash_report({ "index 7 out of range", std::nullopt });
        EXPECT_TRUE(persist_crash_report(report).has_value());
        return report;
    }

    fs::path pending() const { return fs::path(scratch_dir.path()) / "norla" / "crash-reports" / "pending.json"; }

    test_support::ScratchDir scratch_dir;
    std::string scratch = scratch_dir.string();
    // Declared before the app so that it is destroyed after it: the client never outlives the
    // server it talks to.
    std::unique_ptr<test_support::FakeBackend> backend_;
    std::unique_ptr<gui::test::TestApp> t_;
};

TEST_F(StartupCrashNotificationTest, ACrashInOneRunIsOfferedAtTheNextAndSent)
{
    // The child writes the report and dies; the parent plays the next start and finds it in the
    // same folder.
    EXPECT_DEATH(
        {
            install_crash_reporter();
            norla::panic("index 7 out of range");
        },
        "index 7 out of range");

    auto report = take_pending_startup_crash_report();
    ASSERT_TRUE(report.has_value());
    auto window = open_window();
    offer_startup_crash_report(window.window(), *report);
    auto offers = shown(window);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].title, "Norla recovered from a crash");
    EXPECT_EQ(offers[0].message, "Send a report to help the team investigate and fix this crash.");
    EXPECT_FALSE(offers[0].autohide);
    EXPECT_EQ(window.find("startup-crash-send").value().text, "Send report");

    // While its id is being sent the offer shows its sending form, whose button is inert.
    ASSERT_TRUE(mark_crash_report_submitting(report->crash_id));
    // Marking the id by hand stands in for an upload under way. The count stays at one because the
    // new offer has the identity of the old one.
    show_startup_crash_report_notification(window.window(), *report, *t_);
    ASSERT_EQ(shown(window).size(), 1u);
    EXPECT_EQ(window.find("startup-crash-send").value().text, "Sending...");
    EXPECT_FALSE(window.find("startup-crash-send").value().enabled);
    window.simulate_click("startup-crash-send");
    // Lets a wrongly started upload finish, so that the empty request list below proves something.
    t_->run_until_parked();
    EXPECT_TRUE(backend_->requests_to("/crash-reports").empty());
    clear_crash_report_submitting(report->crash_id);
    // Clearing the mark does not change the offer on screen, which keeps the form it was built
    // with; it has to be shown again before its button works.
    show_startup_crash_report_notification(window.window(), *report, *t_);

    window.simulate_click("startup-crash-send");
    t_->run_until_parked();

    auto sent = backend_->requests_to("/crash-reports");
    ASSERT_EQ(sent.size(), 1u);
    // The report went to disk in the child and was read back here, so this also covers the round
    // trip.
    EXPECT_EQ(sent[0].body, platform::json::write(*report));
    EXPECT_FALSE(fs::exists(pending()));
    auto after = shown(window);
    // The offer is closed and only the outcome remains.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].type, kit::NotificationType::Success);
    EXPECT_EQ(after[0].message, "Crash report sent successfully. Thank you.");
    EXPECT_FALSE(is_crash_report_submitting(report->crash_id));
}

TEST_F(StartupCrashNotificationTest, AFailedSendKeepsTheReportAndOffersItAgain)
{
    StartupCrashReport report = persisted_report();
    auto window = open_window();
    // Set before the click, so the first upload meets the error.
    backend_->respond("POST", "/crash-reports", 500, R"({"error":"down"})");
    show_startup_crash_report_notification(window.window(), report, *t_);
    window.simulate_click("startup-crash-send");
    t_->run_until_parked();

    auto after = shown(window);
    // The offer comes first because it is shown again before the outcome is pushed.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].identity, std::string(kStartupCrashNotificationId));
    EXPECT_EQ(after[1].type, kit::NotificationType::Error);
    EXPECT_EQ(after[1].message, "Failed to send crash report");
    EXPECT_EQ(window.find("startup-crash-send").value().text, "Send report");
    EXPECT_TRUE(fs::exists(pending()));

    backend_->respond("POST", "/crash-reports", 202, "{}");
    // This click gets through only because the failed send cleared its mark.
    window.simulate_click("startup-crash-send");
    t_->run_until_parked();
    // The failed upload and the retry, one request each.
    EXPECT_EQ(backend_->requests_to("/crash-reports").size(), 2u);
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_F(StartupCrashNotificationTest, DismissDropsTheReportWithoutSendingIt)
{
    StartupCrashReport report = persisted_report();
    auto window = open_window();
    show_startup_crash_report_notification(window.window(), report, *t_);
    // Dismissing is done entirely in the click handler, so nothing has to be run before the
    // checks.
    window.simulate_click("startup-crash-dismiss");
    EXPECT_TRUE(shown(window).empty());
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(backend_->requests_to("/crash-reports").empty());
}

// Leaves build/screenshots/about/crash-notification-{light,dark}.png for a person to look at.
TEST_F(StartupCrashNotificationTest, ScreenshotsLightAndDark)
{
    StartupCrashReport report = persisted_report();
    auto window = open_window();
    // The offer shows fixed text and nothing from the report, so the changing crash id does not
    // alter the pictures.
    show_startup_crash_report_notification(window.window(), report, *t_);
    ASSERT_TRUE(kit::test::capture_light_and_dark(*t_, window, "about", "crash-notification"));
}

} // namespace
} // namespace workspace::crash_report
