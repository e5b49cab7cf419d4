#pragma once

// The program entry, kept in a library so tests can reach its parts.

#include "gui/app.h"
#include "gui/subscription.h"

namespace norla {

// Quits the application on `editor::Quit` (its key binding or the menu item), the only
// way the program ends on its own. Holds while the subscription lives.
gui::Subscription quit_on_quit_action(gui::App& app);

// Starts the program, or hands its URLs to the instance already running; returns the
// process exit status once the application loop has ended.
int main(int argc, char** argv);

} // namespace norla
