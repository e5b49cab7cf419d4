#pragma once

// A test window whose root is the kit's `Root` showing whatever `body` returns, with the
// kit initialised (actions, bindings, theme).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/root.h"

namespace kit::test {

struct Host {
    std::function<gui::AnyElement(gui::Window&, gui::App&)> body;
    gui::AnyElement render(gui::Window& window, gui::Context<Host>& cx) { return body(window, cx); }
};

gui::test::TestWindow open_kit_window(
    gui::test::TestApp& t, std::function<gui::AnyElement(gui::Window&, gui::App&)> body, gui::Size size = { 800, 600 });

// build/screenshots/<group>/ in the source tree, created if missing: where the galleries
// leave their PNGs for a person to look at.
std::filesystem::path screenshot_dir(std::string_view group);

// Draws `window` in the light and then the dark theme and writes each to
// `screenshot_dir(group)` as "<name>-light.png" and "<name>-dark.png", leaving the light
// theme on. Stops at the first file that cannot be written.
Result<void> capture_light_and_dark(
    gui::test::TestApp& t, const gui::test::TestWindow& window, std::string_view group, const std::string& name);

// A gallery section: a small bold title above whatever the caller adds as children.
gui::Div gallery_section(std::string title, float gap_px = 8);

} // namespace kit::test
