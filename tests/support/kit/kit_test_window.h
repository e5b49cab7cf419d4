#pragma once

// A test window whose root is the kit's `Root` showing whatever `body` returns, with the
// kit initialised (actions, bindings, theme).

#include <functional>

#include "gui/test/test_app.h"
#include "kit/root.h"

namespace kit::test {

struct Host {
    std::function<gui::AnyElement(gui::Window&, gui::App&)> body;
    gui::AnyElement render(gui::Window& window, gui::Context<Host>& cx) { return body(window, cx); }
};

gui::test::TestWindow open_kit_window(gui::test::TestApp& t, std::function<gui::AnyElement(gui::Window&, gui::App&)> body,
                                      gui::Size size = {800, 600});

} // namespace kit::test
