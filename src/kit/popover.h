#pragma once

// Popover: a trigger element and content shown in an overlay next to it while open.
//
//   kit::popover("pr-review-popover")
//       .anchor(gui::Corner::TopRight)
//       .trigger(kit::button("review").label("Review"))
//       .content([](kit::PopoverState& s, gui::Window& w, gui::Context<kit::PopoverState>& cx) { ... })
//
// `anchor` names the corner of the content that attaches to the trigger: a top corner
// hangs the content below the trigger, a bottom corner stands it above, aligned on the
// named side; where that leaves the window it opens on the other side, then shifts in. The content builder runs on
// every render while open, inside an update of the popover's state, so it can keep `cx.weak_entity()` and later
// `dismiss()` through it.
//
// Open or closed:
// - uncontrolled (no `open(...)`): a click on the trigger toggles it; Escape, a click
//   outside the content (unless `overlay_closable(false)`) and `dismiss()` close it;
// - controlled (`open(flag)`): it is open exactly while the owner's flag is set; every
//   such request only goes to `on_open_change`, which the owner answers by changing the
//   flag. `on_open_change` also hears every request of an uncontrolled popover.
//
// Focus: opening moves focus to the tracked handle (`track_focus`, which an element of the
// content tracks) or to the content's frame; closing gives it back to what held it before,
// as long as it is still inside the content. While open, the content is a focus trap (Tab
// stays inside it), and `gui::Activate` (Enter or Space) on a focused trigger that does
// nothing of its own, such as a button without a click handler, toggles it.
//
// The popover's state lives in the window under the popover's place in the tree (its id
// and its ancestors' ids), for as long as frames render it. The box around the trigger
// takes the popover's style (`w_full()`, …).

#include <functional>
#include <optional>

#include "gui/anchored.h"
#include "gui/div.h"

namespace kit {

class PopoverState;

using PopoverContent = std::function<gui::AnyElement(PopoverState&, gui::Window&, gui::Context<PopoverState>&)>;
using OpenChangeHandler = std::function<void(bool open, gui::Window&, gui::App&)>;

class PopoverState {
public:
    // Whether the popover was open in the last render.
    bool is_open() const { return shown_; }
    // Asks to close: gives focus back at once; closes an uncontrolled popover and tells
    // `on_open_change`.
    void dismiss(gui::Window& window, gui::Context<PopoverState>& cx) { request_open(false, window, cx); }
    // An open or close request (trigger click, Escape, outside click, dismiss).
    void request_open(bool open, gui::Window& window, gui::Context<PopoverState>& cx);
    // The handle focused on opening.
    const gui::FocusHandle& focus_handle() const { return focus_ ? focus_ : frame_focus_; }

private:
    friend class PopoverElement;
    void return_focus(gui::Window& window);

    bool open_ = false; // the flag of an uncontrolled popover
    bool controlled_ = false;
    bool shown_ = false;
    OpenChangeHandler on_open_change_;
    gui::FocusHandle frame_focus_ = gui::FocusHandle::create();
    gui::FocusHandle focus_; // the owner's, when given
    // What held focus before opening (0: nothing); set while open.
    std::optional<gui::FocusId> previous_focus_;
    gui::Bounds trigger_bounds_;
};

class Popover : public gui::Styled<Popover> {
public:
    explicit Popover(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    gui::Style& style() { return style_; }

    Popover&& anchor(gui::Corner corner)
    {
        anchor_ = corner;
        return std::move(*this);
    }
    Popover&& trigger(gui::AnyElement trigger)
    {
        trigger_ = std::move(trigger);
        return std::move(*this);
    }
    Popover&& content(PopoverContent build)
    {
        content_ = std::move(build);
        return std::move(*this);
    }
    // Off: no background, border, shadow or padding; the content draws its own frame.
    Popover&& appearance(bool framed)
    {
        framed_ = framed;
        return std::move(*this);
    }
    Popover&& overlay_closable(bool on)
    {
        overlay_closable_ = on;
        return std::move(*this);
    }
    Popover&& track_focus(gui::FocusHandle handle)
    {
        focus_ = std::move(handle);
        return std::move(*this);
    }
    // Makes the popover controlled.
    Popover&& open(bool open)
    {
        open_ = open;
        return std::move(*this);
    }
    Popover&& on_open_change(OpenChangeHandler f)
    {
        on_open_change_ = std::move(f);
        return std::move(*this);
    }

    gui::AnyElement into_element() &&;

private:
    friend class PopoverElement;
    gui::ElementId id_;
    gui::Style style_;
    gui::Corner anchor_ = gui::Corner::TopLeft;
    gui::AnyElement trigger_;
    PopoverContent content_;
    bool framed_ = true, overlay_closable_ = true;
    gui::FocusHandle focus_;
    std::optional<bool> open_;
    OpenChangeHandler on_open_change_;
};

inline Popover popover(gui::ElementId id)
{
    return Popover(std::move(id));
}

// True when `handle` is focused, or holds the focused element as of the last frame and
// focus has not moved since.
bool focus_is_inside(const gui::FocusHandle& handle, const gui::Window& window);

} // namespace kit
