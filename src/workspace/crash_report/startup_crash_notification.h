#pragma once

// "Norla recovered from a crash": the notification that offers the pending crash report of
// the previous run for sending. Send uploads it in the background and reports the outcome
// in a short notification; Dismiss drops it. Both end with the pending report removed; a
// failed send keeps it and shows the offer again. UI thread only.

#include "gui/app.h"
#include "gui/window.h"
#include "workspace/telemetry/startup_crash_report.h"

#include <string_view>

namespace workspace::crash_report {

// The fixed identity of the offer: showing it again replaces the one on screen.
inline constexpr std::string_view kStartupCrashNotificationId = "startup-crash-report";

// Shows the offer on `window`'s next frame (the start-up hook, once the window is open).
void offer_startup_crash_report(gui::Window& window, StartupCrashReport report);

// Shows the offer now, in its sending form while the report's id is being sent.
void show_startup_crash_report_notification(gui::Window& window, StartupCrashReport report, gui::App& app);
void show_startup_crash_report_notification_with_state(
    gui::Window& window, StartupCrashReport report, bool is_sending, gui::App& app);

} // namespace workspace::crash_report
