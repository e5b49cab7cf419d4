// Pointer input: mouse events to the listeners of the last frame, and drags.

#include "gui/window.h"

#include <algorithm>

#include "gui/view_record.h"

namespace gui {

// ---- input dispatch ----

template<typename E> void Window::dispatch_mouse(const E& event)
{
    app_.batch([&] {
        // Listeners registered for this frame; a handler that re-renders replaces the
        // list, so work on a copy (of those for this event: most are for others).
        const std::type_index type = typeid(E);
        std::vector<MouseListener> listeners;
        for (const auto& listener : mouse_listeners_)
            if (listener.type == type)
                listeners.push_back(listener);
        propagate_ = true;
        auto call = [&](const MouseListener& listener, DispatchPhase phase) {
            // A listener of a moved view compares with the places it was painted at.
            if constexpr (requires { event.position; })
                if (listener.shift != Point {}) {
                    E moved = event;
                    moved.position = moved.position - listener.shift;
                    listener.f(&moved, phase, *this, app_);
                    return;
                }
            listener.f(&event, phase, *this, app_);
        };
        for (const auto& listener : listeners) {
            call(listener, DispatchPhase::Capture);
            if (!propagate_)
                return;
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            call(*it, DispatchPhase::Bubble);
            if (!propagate_)
                return;
        }
    });
}

void Window::settle_moved_listeners()
{
    // A press or a release may leave positions in state that later frames compare with
    // their own (where a drag started, a pending click): give every listener this frame's
    // places first. The frame drawn is the one on screen, so nothing needs presenting.
    if (!moved_listeners_ || drawing_)
        return;
    const bool was_dirty = dirty_;
    views_.clear();
    draw();
    if (was_dirty)
        redraw();
}

void Window::dispatch_mouse_down(const MouseDownEvent& event)
{
    settle_moved_listeners();
    // The pointer took over: controls stop showing where the keyboard is.
    focus_visible_ = false;
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    pressed_button_ = event.button;
    pressed_hitbox_.reset();
    if (!hovered_order_.empty())
        pressed_hitbox_ = hovered_order_.front();
    press_target_.reset();
    for (std::uint32_t id : hovered_order_) {
        auto entry
            = std::find_if(hitboxes_.begin(), hitboxes_.end(), [&](const HitboxEntry& e) { return e.hitbox.id == id; });
        if (entry != hitboxes_.end() && entry->takes_presses) {
            press_target_ = id;
            break;
        }
    }
    dispatch_mouse(event);
    // Listeners change state of their own (element states, open popovers) on a press.
    refresh();
}

void Window::dispatch_mouse_up(const MouseUpEvent& event)
{
    settle_moved_listeners();
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
    pressed_button_.reset();
    pressed_hitbox_.reset();
    // Drop targets saw the payload while the event was dispatched; the drag ends here.
    active_drag_.reset();
    refresh();
}

void Window::dispatch_mouse_move(const MouseMoveEvent& event)
{
    if (event.pressed_button)
        settle_moved_listeners();
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
    // The preview follows the pointer.
    if (active_drag_)
        refresh();
}

void Window::start_drag(ActiveDrag drag)
{
    active_drag_ = std::move(drag);
    refresh();
}

void Window::cancel_drag()
{
    if (!active_drag_)
        return;
    active_drag_.reset();
    refresh();
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& event)
{
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
}

void Window::dispatch_modifiers_changed(const ModifiersChangedEvent& event)
{
    modifiers_ = event.modifiers;
    dispatch_mouse(event);
}

} // namespace gui
