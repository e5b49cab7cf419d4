/*
 * Turns a failed library load into a line on standard error and a notification. The hook may run
 * on a worker thread, so it only prints there and posts the window work to the foreground, where
 * the notification is built and pushed.
 */
#include "norla/library_failure.h"

#include "gui/executor.h"
#include "kit/root.h"
#include "platform/deferred/deferred_library.h"

#include <cstdio>
#include <utility>

namespace norla {

std::string library_failure_notification_id(std::string_view soname)
{
    return "library-load-failure:" + std::string(soname);
}

void report_library_failures()
{
    (void)platform::deferred::set_load_failure_hook([](const platform::deferred::Library& library, const Error& error) {
        // Printed before the dispatcher check, so a failure without a running application is still
        // reported.
        std::fprintf(stderr, "%s\n", error.to_string().c_str());
        // As a task's answer reaches the loop: through the running application's
        // dispatcher, none once it has gone.
        gui::Dispatcher* dispatcher = gui::Dispatcher::current();
        if (!dispatcher)
            return;
        // The name and error are captured by value because the task runs after the hook's
        // references may have ended. If no window is open by then, nothing is shown.
        dispatcher->post_foreground([soname = std::string(library.soname), error] {
            gui::App& app = gui::App::current();
            std::vector<gui::Window*> windows = app.windows();
            if (!windows.empty())
                show_library_failure(*windows.front(), app, soname, error);
        });
    });
}

void show_library_failure(gui::Window& window, gui::App& app, std::string_view soname, const Error& error)
{
    std::string message = error.to_string();
    // Only ASCII a to z is raised: 'c' - 'a' + 'A' gives 'C'. The empty check must come first, as
    // front() needs a character.
    if (!message.empty() && message.front() >= 'a' && message.front() <= 'z')
        message.front() = char(message.front() - 'a' + 'A');
    message += ". Features that need it are unavailable until Norla is started with a working copy.";
    kit::Notification notification;
    notification.type = kit::NotificationType::Error;
    notification.identity = library_failure_notification_id(soname);
    notification.title = "A library could not be loaded";
    notification.message = std::move(message);
    notification.autohide = false;
    kit::push_notification(window, app, std::move(notification));
}

} // namespace norla
