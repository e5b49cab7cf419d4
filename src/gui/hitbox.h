#pragma once

// The regions a frame's elements take part in hit testing with.

#include <cstdint>

#include "gui/geometry.h"

namespace gui {

class Window;

enum class HitboxBehavior : std::uint8_t {
    Normal,
    // Hitboxes painted earlier (below) are not hovered where this one is.
    BlockMouse,
};

// A region that takes part in hit testing this frame.
struct Hitbox {
    std::uint32_t id = 0;
    Bounds bounds;
    bool is_hovered(const Window& window) const;
    // True when the press being dispatched is this region's: it is the topmost region
    // under the pointer among those that take presses (`Window::take_presses`). Elements
    // that start a selection or a drag check this rather than hover, so a button drawn
    // over selectable text gets the press, whatever order the listeners run in.
    bool is_press_target(const Window& window) const;
    // True when a scroll wheel event at the pointer is for this region.
    bool should_handle_scroll(const Window& window) const { return is_hovered(window); }
};

} // namespace gui
