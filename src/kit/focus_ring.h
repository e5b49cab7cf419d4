#pragma once

// How a kit control shows that it has the keyboard: a ring in the theme's ring colour
// around it. Buttons, checkboxes, switches, radios, selects and lists draw it while the
// window shows focus (it came there by the keyboard, `gui::Window::focus_visible`); a text
// input draws it whenever it has the keyboard, as it shows its caret.

#include <functional>

#include "gui/style.h"
#include "kit/theme.h"

namespace kit {

// Outside the control, clear of it by a hair, so it reads on any fill.
gui::Outline focus_ring(const Theme& theme);
// Clear of a checkbox's or a radio's label, which has no frame of its own to stand off.
gui::Outline toggle_focus_ring(const Theme& theme);
// Inside the box: for controls that fill a clipped pane (a list, a tree).
gui::Outline inner_focus_ring(const Theme& theme);
// A softer one on the border of a focused input, whose border takes the ring colour too.
gui::Outline input_focus_ring(const Theme& theme);

// The refinement for `Div::focus_visible` that draws `ring`.
inline std::function<void(gui::Style&)> show_ring(gui::Outline ring)
{
    return [ring](gui::Style& style) { style.outline = ring; };
}

} // namespace kit
