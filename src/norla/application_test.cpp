/*
 * Sends the quit keys through the installed key bindings to a focusless window and checks that the
 * platform is asked to quit only while the subscription is held.
 */
#include "norla/application.h"

#include "workspace/shortcuts/key_bindings.h"

#include "gui/div.h"
#include "gui/test/test_app.h"

#include <gtest/gtest.h>

namespace norla {
namespace {

struct Window {
    gui::AnyElement render(gui::Window&, gui::Context<Window>&) { return gui::div().size_full(); }
};

TEST(Quit, TheKeyBindingQuitsTheApplication)
{
    gui::test::TestApp t;
    workspace::shortcuts::install_app_key_bindings(t);
    auto window = t.open_window<Window>([](gui::Window&, gui::App& app) { return app.new_entity(Window {}); });
    {
        // The block bounds the subscription's life, so the last keystroke below finds no listener.
        auto quit = quit_on_quit_action(t);
        window.simulate_keystrokes("cmd-q"); // Super+Q is not the binding here
        EXPECT_FALSE(t.platform().quit_requested);
        window.simulate_keystrokes("ctrl-q");
        EXPECT_TRUE(t.platform().quit_requested);
    }
    // Reset, or the request from the first ctrl-q would still show.
    t.platform().quit_requested = false;
    window.simulate_keystrokes("ctrl-q"); // the listener went with its subscription
    EXPECT_FALSE(t.platform().quit_requested);
}

} // namespace
} // namespace norla
