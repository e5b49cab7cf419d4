#pragma once

// Buttons: a label and/or an icon in one of five variants and the control sizes, with
// disabled, loading (spinner or a given loading icon) and selected states, a tooltip and
// a key badge after the label. A disabled or loading button ignores clicks.
// A button is a tab stop (key context "Button"): Enter or Space presses it while it has
// the keyboard, and it shows the focus ring when the keyboard took it there. A disabled
// or loading button keeps the keyboard it has but Tab passes it by.
// `ButtonGroup` joins buttons edge to edge.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/keystroke.h"
#include "kit/control_size.h"

namespace kit {

enum class ButtonVariant : std::uint8_t { Primary, Secondary, Ghost, Danger, Link, Outline };

using ClickHandler = std::function<void(const gui::ClickEvent&, gui::Window&, gui::App&)>;

class Button {
public:
    explicit Button(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    Button&& label(std::string text)
    {
        label_ = std::move(text);
        return std::move(*this);
    }
    // A kit icon name or an asset path.
    Button&& icon(std::string name)
    {
        icon_ = std::move(name);
        return std::move(*this);
    }
    Button&& variant(ButtonVariant v)
    {
        variant_ = v;
        return std::move(*this);
    }
    Button&& primary() { return variant(ButtonVariant::Primary); }
    Button&& ghost() { return variant(ButtonVariant::Ghost); }
    Button&& danger() { return variant(ButtonVariant::Danger); }
    Button&& link() { return variant(ButtonVariant::Link); }
    Button&& outline() { return variant(ButtonVariant::Outline); }
    Button&& size(ControlSize s)
    {
        size_ = s;
        return std::move(*this);
    }
    Button&& small() { return size(ControlSize::Small); }
    Button&& xsmall() { return size(ControlSize::XSmall); }
    Button&& large() { return size(ControlSize::Large); }
    Button&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    Button&& loading(bool on = true)
    {
        loading_ = on;
        return std::move(*this);
    }
    Button&& loading_icon(std::string name)
    {
        loading_icon_ = std::move(name);
        return std::move(*this);
    }
    Button&& selected(bool on = true)
    {
        selected_ = on;
        return std::move(*this);
    }
    Button&& tooltip(std::string text)
    {
        tooltip_ = std::move(text);
        return std::move(*this);
    }
    Button&& key_binding(gui::Keystroke keystroke)
    {
        key_ = std::move(keystroke);
        return std::move(*this);
    }
    Button&& full_width(bool on = true)
    {
        full_width_ = on;
        return std::move(*this);
    }
    Button&& height(gui::Length h)
    {
        height_ = h;
        return std::move(*this);
    }
    Button&& bordered(bool on)
    {
        bordered_ = on;
        return std::move(*this);
    }
    Button&& rounded(bool on)
    {
        rounded_ = on;
        return std::move(*this);
    }
    // Off: Tab passes this button by (a part of a larger control, such as an input's
    // clear button, which the control's own keys cover).
    Button&& tab_stop(bool on)
    {
        tab_stop_ = on;
        return std::move(*this);
    }
    Button&& on_click(ClickHandler f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    // Custom content after the icon and label (a select's value and caption).
    Button&& child(gui::AnyElement element)
    {
        children_.push_back(std::move(element));
        return std::move(*this);
    }

    gui::AnyElement into_element() &&;

private:
    friend class ButtonGroup;
    gui::ElementId id_;
    std::string label_;
    std::optional<std::string> icon_, loading_icon_, tooltip_;
    std::optional<gui::Keystroke> key_;
    ButtonVariant variant_ = ButtonVariant::Secondary;
    ControlSize size_ = ControlSize::Medium;
    bool disabled_ = false, loading_ = false, selected_ = false, full_width_ = false;
    bool bordered_ = true, rounded_ = true, tab_stop_ = true;
    std::optional<gui::Length> height_;
    ClickHandler on_click_;
    std::vector<gui::AnyElement> children_;
    // Set by a group: which corners keep their rounding.
    bool round_left_ = true, round_right_ = true;
};

inline Button button(gui::ElementId id)
{
    return Button(std::move(id));
}
// A square button showing only an icon; give it a tooltip.
inline Button icon_button(gui::ElementId id, std::string icon)
{
    return Button(std::move(id)).icon(std::move(icon)).ghost();
}

// Gives Ctrl+Enter (the secondary Enter) in an input inside `box` to `press`, what the
// box's primary button does on a click, while that button is `enabled` (not disabled, not
// loading); otherwise the input has the key as usual. For composers, whose Enter is a
// line break.
void press_on_secondary_enter(gui::Div& box, bool enabled, ClickHandler press);

class ButtonGroup {
public:
    explicit ButtonGroup(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    ButtonGroup&& child(Button b)
    {
        buttons_.push_back(std::move(b));
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    std::vector<Button> buttons_;
};

inline ButtonGroup button_group(gui::ElementId id)
{
    return ButtonGroup(std::move(id));
}

} // namespace kit
