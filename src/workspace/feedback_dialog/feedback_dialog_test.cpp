/*
 * Drives the real dialog in a test window against a fake backend and checks the request bodies,
 * the notifications and whether the dialog is open. The fixture points the global client at the
 * fake server; a test then opens the dialog, types by element id and clicks its buttons. Sending
 * happens in the background, so a test calls run_until_parked before it looks at requests or
 * notifications.
 */
#include "workspace/feedback_dialog/feedback_dialog.h"

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "workspace/stores/workspace_api.h"

#include <gtest/gtest.h>

namespace workspace::feedback_dialog {
namespace {

// The members are built in declaration order and destroyed in reverse, so the backend outlives the
// app and the window that use it. The constructor body runs after the window is open, which works
// because the page shown there is plain text and needs no client.
class FeedbackDialogTest : public ::testing::Test {
protected:
    FeedbackDialogTest()
    {
        auto client = api::ApiClient::with_base_url(backend.base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        t.app().set_global(WorkspaceApi { client });
    }

    bool dialog_open() { return kit::has_active_dialog(window.window(), t); }
    void open()
    {
        open_feedback_dialog_inner(window.window(), t);
        // Drawing once puts the dialog's elements in the window, so that the tests can find and
        // click them by id.
        window.draw();
    }
    // Types into the input of `id` after clicking it.
    void type(std::string_view id, std::string_view text)
    {
        window.simulate_click(id);
        // Keys go in one at a time, and a space has to be sent by its key name.
        for (char c : text)
            window.simulate_keystrokes(c == ' ' ? "space" : std::string(1, c));
    }
    std::vector<kit::Notification> notifications()
    {
        window.draw();
        return kit::root_of(window.window(), t)->read(t).notifications();
    }

    test_support::FakeBackend backend;
    gui::test::TestApp t;
    gui::test::TestWindow window
        = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::AnyElement("Page"); }, { 900, 640 });
};

TEST(FeedbackType, FeatureOnlyForExactlyFeatureRequest)
{
    EXPECT_EQ(feedback_type(std::string("Feature Request")), "feature");
    EXPECT_EQ(feedback_type(std::string("Bug Report")), "bug");
    EXPECT_EQ(feedback_type(std::string("feature request")), "bug");
    EXPECT_EQ(feedback_type(std::nullopt), "bug");
}

TEST_F(FeedbackDialogTest, ABlankTitleKeepsTheDialogOpenAndSendsNothing)
{
    open();
    EXPECT_EQ(window.find("alert-dialog-title")->text, "Send Feedback");
    EXPECT_EQ(window.find("feedback-type")->text, "Bug Report");
    // Three spaces trim to nothing, so submit returns false before a request is started. Running
    // until parked afterwards gives a wrongly started request the time to show up.
    type("feedback-title", "   ");
    window.simulate_click("alert-dialog-ok");
    t.run_until_parked();
    EXPECT_TRUE(dialog_open());
    EXPECT_TRUE(backend.requests_to("/feedback").empty());
    EXPECT_TRUE(notifications().empty());

    window.simulate_click("alert-dialog-cancel");
    EXPECT_FALSE(dialog_open());
    EXPECT_TRUE(backend.requests_to("/feedback").empty());
}

TEST_F(FeedbackDialogTest, SubmitSendsTheTextsAsTypedAndClosesTheDialog)
{
    open();
    type("feedback-title", " crash ");
    window.simulate_click("alert-dialog-ok");
    // Checked before the background work is run: the dialog closes because submit accepted the
    // title, not because a reply came.
    EXPECT_FALSE(dialog_open());
    t.run_until_parked();
    auto sent = backend.requests_to("/feedback");
    ASSERT_EQ(sent.size(), 1u);
    // The outer spaces of the title survive, and the untouched description is sent as an empty
    // string, not left out.
    EXPECT_EQ(sent[0].body, R"({"type":"bug","title":" crash ","description":""})");
    auto shown = notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, kit::NotificationType::Success);
    EXPECT_EQ(shown[0].message, "Feedback submitted successfully. Thank you!");

    // Each opening starts empty.
    open();
    EXPECT_EQ(window.find("feedback-type")->text, "Bug Report");
    EXPECT_EQ(window.find("feedback-title")->text, "");
}

TEST_F(FeedbackDialogTest, AFailedSendBringsTheDialogBackWithTheTypedTexts)
{
    // The 500 reply leaves the client's result without a value, which takes the continuation down
    // its error branch.
    backend.respond("POST", "/feedback", 500, R"({"error":"down"})");
    open();
    type("feedback-title", "slow");
    type("feedback-description", "diff");
    window.simulate_click("alert-dialog-ok");
    t.run_until_parked();
    auto shown = notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, kit::NotificationType::Error);
    EXPECT_EQ(shown[0].message, "Failed to submit feedback");
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(window.find("feedback-title")->text, "slow");
    EXPECT_EQ(window.find("feedback-description")->text, "diff");

    // From here the backend accepts the post, so the second click tests a retry from the reopened
    // dialog without typing again.
    backend.respond("POST", "/feedback", 201, R"({"id":"fb_1"})");
    window.simulate_click("alert-dialog-ok");
    t.run_until_parked();
    EXPECT_FALSE(dialog_open());
    // The failed request counts too, so index 1 is the retry; its body shows that the texts came
    // from the kept entities.
    EXPECT_EQ(backend.requests_to("/feedback").size(), 2u);
    EXPECT_EQ(backend.requests_to("/feedback")[1].body, R"({"type":"bug","title":"slow","description":"diff"})");
}

// Leaves build/screenshots/about/feedback-dialog-*.png for a person to look at.
TEST_F(FeedbackDialogTest, ScreenshotsLightAndDark)
{
    open();
    type("feedback-title", "diff view");
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "about", "feedback-dialog"));
}

} // namespace
} // namespace workspace::feedback_dialog
