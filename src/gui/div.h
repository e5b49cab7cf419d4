#pragma once

// `div()`: the box every view is made of. Style it with the `Styled` builder, give it
// children, an id (for state kept across frames and for tests), a key context, a focus
// handle to track, and listeners. Hover, active and group-hover refinements change how
// it paints (colours, opacity, borders), not its layout.
//
// Scrolling: a div with overflow scroll keeps its offset under its id (or in a
// `ScrollHandle` given to `track_scroll`) and handles wheel events over it when it can
// still move in that direction; it scrolls what Tab moves the keyboard to into view.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_events.h"
#include "gui/keymap.h"
#include "gui/scroll_handle.h"
#include "gui/style.h"
#include "gui/window.h"

namespace gui {

class Div final : public Element, public Styled<Div> {
public:
    Style& style() { return style_; }

    Div&& id(ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    // Blank-separated identifiers and key=value pairs; an invalid text is a programming
    // error.
    Div&& key_context(std::string_view context);
    Div&& key_context(KeyContext context)
    {
        key_context_ = std::move(context);
        return std::move(*this);
    }
    Div&& track_focus(const FocusHandle& handle)
    {
        focus_ = handle;
        return std::move(*this);
    }
    // Puts this box in the tab order (see tab_order.h): Tab gives it the keyboard through
    // the handle it tracks, or, when it tracks none, through one the window keeps under its
    // id (for controls built afresh every frame; give the box an id). `Activate` clicks a
    // stop that has click listeners. Off: the box keeps its handle, so a control disabled
    // for a while keeps the keyboard where it is, but Tab passes it by.
    Div&& tab_stop(bool on = true)
    {
        tab_stop_ = on;
        return std::move(*this);
    }
    // Keeps Tab and Shift+Tab among the stops inside this box while it is the topmost trap
    // on screen (a modal dialog, a sheet, a popover).
    Div&& focus_trap()
    {
        focus_trap_ = true;
        return std::move(*this);
    }
    Div&& track_scroll(const ScrollHandle& handle)
    {
        scroll_handle_ = handle;
        return std::move(*this);
    }
    // Blocks hit testing of what was painted below this box.
    Div&& occlude()
    {
        occlude_ = true;
        return std::move(*this);
    }
    // Names a hover group; descendants style themselves by whether it is hovered.
    Div&& group(std::string name)
    {
        group_ = std::move(name);
        return std::move(*this);
    }
    Div&& hover(std::function<void(Style&)> refine)
    {
        hover_ = std::move(refine);
        return std::move(*this);
    }
    Div&& active(std::function<void(Style&)> refine)
    {
        active_ = std::move(refine);
        return std::move(*this);
    }
    // Restyles this box while it has the keyboard and the window shows focus (it came by
    // the keyboard: `Window::focus_visible`); a focus ring is an outline set here.
    Div&& focus_visible(std::function<void(Style&)> refine)
    {
        focus_visible_ = std::move(refine);
        return std::move(*this);
    }
    Div&& group_hover(std::string group, std::function<void(Style&)> refine)
    {
        group_hover_ = { std::move(group), std::move(refine) };
        return std::move(*this);
    }
    // States that tests can read through the element's record.
    Div&& state_enabled(bool enabled)
    {
        enabled_ = enabled;
        return std::move(*this);
    }
    Div&& state_selected(bool selected)
    {
        selected_ = selected;
        return std::move(*this);
    }
    // Shows `build()` next to the pointer after it rests over this box.
    Div&& tooltip(std::function<AnyElement(Window&, App&)> build)
    {
        tooltip_ = std::move(build);
        return std::move(*this);
    }

    Div&& child(AnyElement child)
    {
        children_.push_back(std::move(child));
        return std::move(*this);
    }
    Div&& children(std::vector<AnyElement> children)
    {
        for (auto& c : children)
            children_.push_back(std::move(c));
        return std::move(*this);
    }
    // Adds the child only when `condition` holds.
    Div&& child_if(bool condition, AnyElement child)
    {
        if (condition)
            children_.push_back(std::move(child));
        return std::move(*this);
    }

    // Left press and release over this box.
    Div&& on_click(std::function<void(const ClickEvent&, Window&, App&)> f)
    {
        click_.push_back(std::move(f));
        return std::move(*this);
    }
    Div&& on_mouse_down(MouseButton button, std::function<void(const MouseDownEvent&, Window&, App&)> f);
    Div&& on_mouse_up(MouseButton button, std::function<void(const MouseUpEvent&, Window&, App&)> f);
    // A press inside this box gives the keyboard to `handle`, unless what was pressed took
    // it (see `Window::focus_after_press`).
    Div&& focus_on_press(const FocusHandle& handle)
    {
        focus_on_press_ = handle;
        return std::move(*this);
    }
    // A press of `button` outside this box (closing popovers).
    Div&& on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&, App&)> f);
    // Left mouse-up anywhere in the window (ends drags started inside).
    Div&& on_any_mouse_up(std::function<void(const MouseUpEvent&, Window&, App&)> f);
    Div&& on_mouse_move(std::function<void(const MouseMoveEvent&, Window&, App&)> f);
    // Makes this box a drag source (see drag.h): a press moved past the threshold drags
    // `payload`, drawn by `preview(payload, grab_offset)`.
    template<typename T>
    Div&& on_drag(T payload, std::function<AnyElement(const T&, Point grab_offset, Window&, App&)> preview)
    {
        auto shared = std::make_shared<const T>(std::move(payload));
        drag_source_ = DragSource { typeid(T), shared,
            [shared, preview = std::move(preview)](
                Point offset, Window& window, App& app) { return preview(*shared, offset, window, app); } };
        return std::move(*this);
    }
    // Restyles this box while a `T` is dragged over it.
    template<typename T> Div&& drag_over(std::function<void(Style&, const T&)> refine)
    {
        drag_over_.push_back({ typeid(T), [refine = std::move(refine)](Style& style, const void* payload) {
                                  refine(style, *static_cast<const T*>(payload));
                              } });
        return std::move(*this);
    }
    // Receives a `T` released over this box.
    template<typename T> Div&& on_drop(std::function<void(const T&, Window&, App&)> f)
    {
        drops_.push_back({ typeid(T), [f = std::move(f)](const void* payload, Window& window, App& app) {
                              f(*static_cast<const T*>(payload), window, app);
                          } });
        return std::move(*this);
    }
    Div&& on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&, App&)> f);
    Div&& on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f);
    // Key-down in the bubble phase (after the keymap) while focus is inside.
    Div&& on_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f);
    // Key-down in the capture phase (before the keymap).
    Div&& capture_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f);
    // Handles actions of type A dispatched while focus is inside this box; call
    // `app.propagate()` to let them continue.
    template<typename A> Div&& on_action(std::function<void(const A&, Window&, App&)> f)
    {
        actions_.push_back({ typeid(A),
            [f = std::move(f)](
                const Action& action, Window& window, App& app) { f(static_cast<const A&>(action), window, app); },
            DispatchPhase::Bubble });
        return std::move(*this);
    }
    // The same in the capture phase: before the focused element inside this box sees the
    // action (a composer taking Ctrl+Enter from its input).
    template<typename A> Div&& capture_action(std::function<void(const A&, Window&, App&)> f)
    {
        actions_.push_back({ typeid(A),
            [f = std::move(f)](
                const Action& action, Window& window, App& app) { f(static_cast<const A&>(action), window, app); },
            DispatchPhase::Capture });
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    struct ActionListener {
        std::type_index type;
        std::function<void(const Action&, Window&, App&)> f;
        DispatchPhase phase;
    };
    struct DragSource {
        std::type_index type;
        std::shared_ptr<const void> payload;
        std::function<AnyElement(Point, Window&, App&)> preview;
    };
    struct DragOver {
        std::type_index type;
        std::function<void(Style&, const void*)> refine;
    };
    struct Drop {
        std::type_index type;
        std::function<void(const void*, Window&, App&)> f;
    };
    void register_drag_listeners(Window& window);
    bool needs_hitbox() const;
    bool is_scrollable() const;
    std::optional<Bounds> clip_bounds(Bounds bounds, float rem) const;
    // The style to paint with: the base style, or `scratch` refined by hover/active (and
    // by `focus_visible` when `focus_shown`).
    const Style& paint_style(Window& window, Style& scratch, bool focus_shown) const;
    // The handle this box tracks this frame: its own, or the window's under its id.
    std::optional<FocusHandle> frame_focus(Window& window) const;
    void join_dispatch(Bounds bounds, const std::optional<FocusHandle>& focus, Window& window);
    // A scrolled box around what Tab just focused: scrolls it into view.
    void scroll_focus_into_view(Bounds bounds, Window& window);
    void register_mouse_listeners(Window& window);
    void paint_tooltip(Window& window, App& app);

    Style style_;
    std::optional<ElementId> id_;
    std::optional<KeyContext> key_context_;
    std::optional<FocusHandle> focus_;
    std::optional<bool> tab_stop_;
    bool focus_trap_ = false;
    std::function<void(Style&)> focus_visible_;
    std::optional<FocusHandle> focus_on_press_;
    std::optional<ScrollHandle> scroll_handle_;
    std::optional<ScrollHandle> frame_scroll_; // the handle scrolling it this frame, if any
    bool occlude_ = false;
    std::optional<std::string> group_;
    std::function<void(Style&)> hover_, active_;
    std::optional<std::pair<std::string, std::function<void(Style&)>>> group_hover_;
    // Read while prepainting: the group's hitbox is only on the window's stack then.
    bool group_hovered_ = false;
    bool enabled_ = true, selected_ = false;
    std::function<AnyElement(Window&, App&)> tooltip_;
    std::vector<AnyElement> children_;

    std::vector<std::function<void(const ClickEvent&, Window&, App&)>> click_;
    std::vector<std::pair<MouseButton, std::function<void(const MouseDownEvent&, Window&, App&)>>> mouse_down_;
    std::vector<std::pair<MouseButton, std::function<void(const MouseUpEvent&, Window&, App&)>>> mouse_up_;
    std::vector<std::function<void(const MouseDownEvent&, Window&, App&)>> mouse_down_out_;
    std::vector<std::function<void(const MouseUpEvent&, Window&, App&)>> any_mouse_up_;
    std::vector<std::function<void(const MouseMoveEvent&, Window&, App&)>> mouse_move_;
    std::vector<std::function<void(const ScrollWheelEvent&, Window&, App&)>> scroll_wheel_;
    std::vector<std::function<void(const ModifiersChangedEvent&, Window&, App&)>> modifiers_changed_;
    std::vector<std::function<void(const KeyDownEvent&, Window&, App&)>> key_down_, key_down_capture_;
    std::vector<ActionListener> actions_;
    std::optional<DragSource> drag_source_;
    std::vector<DragOver> drag_over_;
    std::vector<Drop> drops_;

    // Per frame.
    LayoutId layout_id_ = 0;
    std::optional<Hitbox> hitbox_;
    Point scroll_offset_;
    std::string state_key_;
};

inline Div div()
{
    return Div();
}
// A row with its children centred vertically.
inline Div h_flex()
{
    return div().flex_row().items_center();
}
// A column.
inline Div v_flex()
{
    return div().flex_col();
}

} // namespace gui
