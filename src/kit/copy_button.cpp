/*
 * Builds a button that writes its text to the clipboard and remembers when, in a map global to the
 * app. Each build compares that time with the clock to choose the icon, so the check mark outlives
 * the element that was clicked.
 */
#include "kit/copy_button.h"

#include <chrono>
#include <map>

#include "gui/app.h"
#include "gui/clipboard.h"
#include "gui/task.h"
#include "kit/button.h"

namespace kit {

namespace {

constexpr gui::Duration kCheckShown = std::chrono::seconds(2);

// When each copy button last copied, by element id, for the whole app.
struct CopiedAt {
    std::map<std::string, gui::TimePoint> times;
};

} // namespace

gui::AnyElement CopyButton::into_element() &&
{
    gui::App& app = gui::App::current();
    if (!app.has_global<CopiedAt>())
        app.set_global(CopiedAt {});
    auto& times = app.global<CopiedAt>().times;
    auto now = app.dispatcher().clock().now();
    auto found = times.find(id_.text);
    // The end is exclusive: a copy at 10 s shows the check at 11.9 s and no longer at 12 s.
    bool copied = found != times.end() && now < found->second + kCheckShown;
    if (found != times.end() && !copied)
        times.erase(found);
    return Button(id_)
        .ghost()
        .xsmall()
        .icon(copied ? "check" : "copy")
        .tooltip(copied ? "Copied" : "Copy")
        .on_click([key = id_.text, value = std::move(value_)](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            app.clipboard().write_text(value);
            app.global<CopiedAt>().times[key] = app.dispatcher().clock().now();
            app.refresh_windows();
            // Without this redraw the check would stay until something else refreshed the window.
            gui::timer(kCheckShown).then([] { gui::App::current().refresh_windows(); }).detach();
        });
}

} // namespace kit
