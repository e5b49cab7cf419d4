#pragma once

// Text input. `InputState` is the entity holding what typing makes (the text, selection,
// scroll and undo) with the input's options and focus; `text_input(state)` draws it for one
// frame with what that frame decides (id, size, prefix, whether it is disabled). The input
// has its own key context "Input" (and "multi_line" when it has several rows), so its
// editing bindings beat context-free bindings of the same keys while it is focused. Text
// arrives through the window's text-input handler, so input methods work.
//
// Events (subscribe by type): `InputChanged` after every edit by the user (not after
// `set_value`), `InputPressEnter{secondary}`, `InputFocused`, `InputBlurred`.
// Escape is the action `input::Escape`: the input handles it only to cancel a
// composition; otherwise it propagates to ancestors and then to the next binding.
// Up/down in a single-line input propagate too, so a list around it can move.
// An enabled input is a tab stop; it shows the focus ring whenever it has the keyboard. A
// disabled one (`TextInput::disabled`) is drawn faded and takes no typing, pointer editing
// or Enter while it is drawn so; its owner decides that from its own state at every frame,
// so drawing it writes nothing.
//
// The caret blinks while the input is focused (on the app's timers, `kCaretBlink` on and
// off), stays solid right after typing or moving it, and stops when the input is blurred.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/focus.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "gui/text_system.h"
#include "kit/control_size.h"
#include "kit/text_edit.h"

namespace kit {

struct InputChanged { };
struct InputPressEnter {
    bool secondary = false;
};
struct InputFocused { };
struct InputBlurred { };

namespace detail {
// What the last paint laid out, for mapping pointer positions and input-method ranges.
struct InputLayout {
    gui::Bounds bounds;
    float line_height = 0;
    float scroll_x = 0;
    std::size_t first_line = 0;
    std::vector<std::pair<std::size_t, gui::ShapedLine>> lines; // (start offset, shape)
    // The last frame drew the input focused in the active window.
    bool caret_shown = false;
};
} // namespace detail

class InputState {
public:
    // Creates the state; focus and blur events need the window it lives in.
    static gui::Entity<InputState> create(gui::Window& window, gui::App& app);

    const std::string& value() const { return edit_.text(); }
    // Sets the text (caret at the end) without an `InputChanged` event.
    void set_value(std::string value, gui::Context<InputState>& cx);
    const std::string& placeholder() const { return placeholder_; }
    void set_placeholder(std::string text, gui::Context<InputState>& cx);
    bool focused() const { return focused_; }
    // Whether the blinking caret is in its visible half (it is painted only when focused).
    bool caret_visible() const { return caret_visible_; }
    // The blink waits for a frame that shows the input focused in the active window.
    bool blink_stopped() const { return blink_stopped_; }
    // From such a frame: starts the blink again when it stopped.
    void resume_blink(gui::Context<InputState>& cx)
    {
        if (blink_stopped_)
            restart_blink(cx);
    }
    static constexpr std::chrono::milliseconds kCaretBlink { 500 };
    void set_loading(bool loading, gui::Context<InputState>& cx);
    bool loading() const { return loading_; }
    // Multi-line with a fixed number of rows.
    InputState& multi_line(int rows);
    // Multi-line growing with its text between `min_rows` and `max_rows`.
    InputState& auto_grow(int min_rows, int max_rows);
    bool is_multi_line() const { return max_rows_ > 1; }
    int visible_rows() const;

    void focus(gui::Window& window) const { focus_.focus(window); }
    const gui::FocusHandle& focus_handle() const { return focus_; }
    TextEdit& edit() { return edit_; }
    const TextEdit& edit() const { return edit_; }
    std::shared_ptr<detail::InputLayout> layout() const { return layout_; }

    // Applies an edit made through the keyboard, the mouse or an input method: emits
    // `InputChanged`, shows the caret solid and re-renders.
    void after_edit(bool changed, gui::Context<InputState>& cx);

private:
    // Shows the caret and starts the blink over (stops it when not focused).
    void restart_blink(gui::Context<InputState>& cx);
    // Toggles the caret while frames show it focused in the active window; otherwise the
    // caret stands visible with no timer until such a frame starts the blink again.
    void blink(gui::Context<InputState>& cx);

    gui::FocusHandle focus_;
    TextEdit edit_;
    std::string placeholder_;
    bool loading_ = false;
    int min_rows_ = 1, max_rows_ = 1;
    std::shared_ptr<detail::InputLayout> layout_ = std::make_shared<detail::InputLayout>();
    gui::Subscription focus_in_, focus_out_;
    bool selecting_ = false;
    bool focused_ = false;
    bool caret_visible_ = true;
    bool blink_stopped_ = true;
    gui::Task<void> blink_;
    friend class TextInput;
};

class TextInput {
public:
    explicit TextInput(gui::Entity<InputState> state)
        : state_(std::move(state))
    {
    }
    TextInput&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    TextInput&& prefix(gui::AnyElement e)
    {
        prefix_ = std::move(e);
        return std::move(*this);
    }
    TextInput&& suffix(gui::AnyElement e)
    {
        suffix_ = std::move(e);
        return std::move(*this);
    }
    // Shows a clear button while there is text.
    TextInput&& cleanable(bool on = true)
    {
        cleanable_ = on;
        return std::move(*this);
    }
    // Without frame, background and padding (inside a search row).
    TextInput&& appearance(bool on)
    {
        appearance_ = on;
        return std::move(*this);
    }
    TextInput&& size(ControlSize s)
    {
        size_ = s;
        return std::move(*this);
    }
    TextInput&& w(gui::Length width)
    {
        width_ = width;
        return std::move(*this);
    }
    // Refuses typing, the pointer's edits and Enter in this frame, and leaves the tab order.
    TextInput&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    // The steps of `into_element` that reach into the state's own fields; the key bindings
    // need only its public side (text_input.cpp).
    gui::Div frame(const InputState& s, gui::App& app) const;
    static void bind_mouse(gui::Div& box, const gui::WeakEntity<InputState>& weak, bool disabled);
    void add_children(gui::Div& box, const InputState& s, gui::App& app) &&;

    gui::Entity<InputState> state_;
    std::optional<gui::ElementId> id_;
    gui::AnyElement prefix_, suffix_;
    bool cleanable_ = false, appearance_ = true, disabled_ = false;
    ControlSize size_ = ControlSize::Medium;
    std::optional<gui::Length> width_;
};

inline TextInput text_input(gui::Entity<InputState> state)
{
    return TextInput(std::move(state));
}

} // namespace kit
