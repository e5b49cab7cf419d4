#pragma once

// Which thread runs the UI, for the layers below the UI framework: the framework's
// dispatcher marks the thread it is created on, and a layer whose calls block (git
// reads, for one) checks that it is not called there. In builds with assertions (no
// NDEBUG) and in every test program a call on the UI thread panics with the name of
// the call; elsewhere the check costs one comparison.

#include <source_location>
#include <string_view>

namespace norla {

// The calling thread runs the UI from now on. Any thread.
void mark_ui_thread();
// No thread runs the UI any more (the dispatcher is gone), when the calling thread is
// the one marked.
void unmark_ui_thread();
[[nodiscard]] bool on_ui_thread();

// Turns the check on in a build without assertions (test programs do at start).
void enable_ui_thread_checks();

// Panics with "<call> called on the UI thread" when the check is on and the calling
// thread runs the UI.
void expect_off_ui_thread(std::string_view call, std::source_location location = std::source_location::current());

} // namespace norla
