#pragma once

// Input events as elements receive them. Positions are window coordinates.

#include <cstdint>
#include <optional>

#include "gui/geometry.h"
#include "gui/keystroke.h"

namespace gui {

enum class MouseButton : std::uint8_t { Left, Right, Middle, NavigateBack, NavigateForward };

// Capture runs root to leaf before bubble runs leaf to root; handlers act in bubble.
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseMoveEvent {
    Point position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};

// A press and release on the same element.
struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;
    const Modifiers& modifiers() const { return up.modifiers; }
    int click_count() const { return down.click_count; }
    MouseButton button() const { return down.button; }
};

enum class TouchPhase : std::uint8_t { Started, Moved, Ended };

// Positive y scrolls towards the top (wheel up).
struct ScrollDelta {
    enum class Unit : std::uint8_t { Pixels, Lines };
    Unit unit = Unit::Pixels;
    Point delta;
    Point pixels(float line_height) const
    {
        return unit == Unit::Pixels ? delta : Point { delta.x * line_height, delta.y * line_height };
    }
};

struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers;
    TouchPhase touch_phase = TouchPhase::Moved;
};

struct ModifiersChangedEvent {
    Modifiers modifiers;
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;
};

struct KeyUpEvent {
    Keystroke keystroke;
};

} // namespace gui
