/*
 * Shows the pending crash report as a notification and carries out the user's choice. The offer's
 * buttons lead to `send` or `dismiss`; `send` marks the crash id, redraws the offer in its sending
 * form and uploads on a background thread, and `apply_send_result` then closes the offer or brings
 * it back. The shared state is the reporter's set of ids being sent together with `pending.json`.
 * The mark has to be set before the upload and cleared before a new offer can be sent.
 */
#include "workspace/crash_report/startup_crash_notification.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/root.h"
#include "workspace/crash_report/crash_reporter.h"
#include "workspace/stores/workspace_api.h"

#include <memory>

namespace workspace::crash_report {
namespace {

constexpr std::string_view kSentMessage = "Crash report sent successfully. Thank you.";
constexpr std::string_view kFailedMessage = "Failed to send crash report";

// Sets no identity, so the outcome stands beside the offer instead of replacing it.
void push_outcome(gui::Window& window, gui::App& app, kit::NotificationType type, std::string_view message)
{
    kit::Notification notification;
    notification.type = type;
    notification.message = std::string(message);
    kit::push_notification(window, app, std::move(notification));
}

void apply_send_result(gui::WindowId window_id, const StartupCrashReport& report, bool sent, gui::App& app)
{
    // Looked up by id because the window may have closed while the upload ran.
    gui::Window* window = app.window(window_id);
    if (!window)
        return;
    // Has to come before the offer returns: with the id still marked, `send` would stop at its
    // first check and a retry would do nothing.
    clear_crash_report_submitting(report.crash_id);
    if (sent) {
        (void)clear_pending_startup_crash_report();
        kit::close_notification(*window, app, std::string(kStartupCrashNotificationId));
        push_outcome(*window, app, kit::NotificationType::Success, kSentMessage);
    } else {
        // Pushed under the same identity, so it takes the place of the "Sending..." form and its
        // button works again.
        show_startup_crash_report_notification_with_state(*window, report, false, app);
        push_outcome(*window, app, kit::NotificationType::Error, kFailedMessage);
    }
}

void send(gui::Window& window, const StartupCrashReport& report, gui::App& app)
{
    // Test and insert are one step, so a second click that arrives before the offer is redrawn
    // starts no second upload.
    if (!mark_crash_report_submitting(report.crash_id))
        return;
    show_startup_crash_report_notification_with_state(window, report, true, app);
    api::ApiClient client = WorkspaceApi::get(app);
    // The upload and its continuation both need the report after this call has returned; they
    // share one constant copy.
    auto shared = std::make_shared<const StartupCrashReport>(report);
    // The outcome is reduced to a bool, so the user sees the same failure text whatever the error
    // was. The continuation captures the window's id, not a reference, and touches the interface,
    // so it belongs on the UI thread.
    gui::spawn_blocking([client, shared] { return client.submit_crash_report(*shared).has_value(); })
        .then([window_id = window.id(), shared](
                  bool sent) { apply_send_result(window_id, *shared, sent, gui::App::current()); })
        .detach();
}

// An offer that was never sent has no mark, and clearing it then changes nothing. A failed removal
// is ignored: the offer closes, and the report is offered again at the next start.
void dismiss(gui::Window& window, const StartupCrashReport& report, gui::App& app)
{
    clear_crash_report_submitting(report.crash_id);
    (void)clear_pending_startup_crash_report();
    kit::close_notification(window, app, std::string(kStartupCrashNotificationId));
}

} // namespace

void offer_startup_crash_report(gui::Window& window, StartupCrashReport report)
{
    // The closure owns the report because the caller's copy may be gone by the next frame. Its
    // `window` parameter shadows the outer one, so no reference is captured.
    window.on_next_frame([report = std::move(report)](gui::Window& window, gui::App& app) {
        show_startup_crash_report_notification(window, report, app);
    });
}

void show_startup_crash_report_notification(gui::Window& window, StartupCrashReport report, gui::App& app)
{
    // Read before the report is moved from in the next statement.
    bool sending = is_crash_report_submitting(report.crash_id);
    show_startup_crash_report_notification_with_state(window, std::move(report), sending, app);
}

void show_startup_crash_report_notification_with_state(
    gui::Window& window, StartupCrashReport report, bool is_sending, gui::App& app)
{
    kit::Notification notification;
    notification.identity = std::string(kStartupCrashNotificationId);
    notification.title = "Norla recovered from a crash";
    notification.message = "Send a report to help the team investigate and fix this crash.";
    notification.autohide = false;
    // `is_sending` is fixed when the closure is made, so a change of state needs a new
    // notification pushed. Each click handler takes its own copy of the report, because the
    // content may be built more than once.
    notification.content = [report = std::move(report), is_sending](gui::Window&, gui::App&) -> gui::AnyElement {
        auto send_button = kit::button("startup-crash-send")
                               .label(is_sending ? "Sending..." : "Send report")
                               .primary()
                               .small()
                               .loading(is_sending)
                               .disabled(is_sending)
                               .on_click([report](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                   send(window, report, app);
                               });
        auto dismiss_button = kit::button("startup-crash-dismiss")
                                  .label("Dismiss")
                                  .ghost()
                                  .small()
                                  .on_click([report](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                      dismiss(window, report, app);
                                  });
        return gui::h_flex()
            .gap(gui::rems(0.5f))
            .pt(gui::rems(0.75f))
            .child(std::move(dismiss_button))
            .child(std::move(send_button));
    };
    kit::push_notification(window, app, std::move(notification));
}

} // namespace workspace::crash_report
