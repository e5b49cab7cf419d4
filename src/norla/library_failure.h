#pragma once

// A library loaded at its first call that cannot be loaded is told to the user once: on
// standard error, and as a notification in the main window that stays until closed,
// naming the library, its file and the reason. Whatever needs the library fails its calls
// with the same message (the Git page shows it as its error) and the program goes on
// with the rest; no crash is recorded, as none happened.

#include "gui/app.h"
#include "gui/window.h"
#include "platform/base/error.h"

#include <string>
#include <string_view>

namespace norla {

// The notification's fixed identity for the library `soname`: told again, it replaces the
// one on screen.
[[nodiscard]] std::string library_failure_notification_id(std::string_view soname);

// Installs the report as the deferred libraries' load-failure hook, for the rest of the
// process. Failures may come from any thread; the notification goes to the application's
// first window on a later turn of its loop. Call once at start.
void report_library_failures();

// Shows the notification of `error`, a failed load of `soname`, in `window`. UI thread.
void show_library_failure(gui::Window& window, gui::App& app, std::string_view soname, const Error& error);

} // namespace norla
