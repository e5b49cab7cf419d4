/*
 * Turns the button builders into elements. `Button::into_element` first settles colours and sizes
 * from the variant, the control size and the theme, then adds state and handlers, and last the
 * contents in reading order: icon or spinner, label, key badge, custom children. It moves the
 * click handler and children out, so a builder can be turned into an element once. `ButtonGroup`
 * sets the corner flags of its buttons before each one is converted, and
 * `press_on_secondary_enter` works on a box around an input rather than on a button.
 */
#include "kit/button.h"

#include "kit/actions.h"
#include "kit/focus_ring.h"
#include "kit/icon.h"
#include "kit/key_badge.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "kit/tooltip.h"

namespace kit {
namespace {

// An empty optional means that part is not drawn: no fill, no hover fill or no border.
struct Colors {
    std::optional<gui::Hsla> bg, hover;
    gui::Hsla fg;
    std::optional<gui::Hsla> border;
};

// `selected` changes the fill of Ghost, Outline and Secondary only; Primary, Danger and Link look
// the same either way. Secondary breaks out of the switch to the final return, which also covers a
// value outside the enum.
Colors colors_for(ButtonVariant variant, bool selected, const ThemeColors& c)
{
    switch (variant) {
    case ButtonVariant::Primary:
        return { c.primary, c.primary_hover, c.primary_foreground, std::nullopt };
    case ButtonVariant::Danger:
        return { c.danger, c.danger_hover, c.danger_foreground, std::nullopt };
    case ButtonVariant::Ghost:
        return { selected ? std::optional(c.accent) : std::nullopt, c.accent, c.foreground, std::nullopt };
    case ButtonVariant::Link:
        return { std::nullopt, std::nullopt, c.link, std::nullopt };
    case ButtonVariant::Outline:
        return { selected ? c.accent : c.background, c.accent, c.foreground, c.input };
    case ButtonVariant::Secondary:
        break;
    }
    return { selected ? c.secondary_hover : c.secondary, c.secondary_hover, c.secondary_foreground, c.border };
}

} // namespace

gui::AnyElement Button::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const Colors colors = colors_for(variant_, selected_, theme.colors);
    const bool inert = disabled_ || loading_;
    const float rem = theme.font_size;
    const float height = control_height(size_, rem);
    const float radius = rounded_ ? theme.radius : 0;
    // The icon itself is not tested, so a loading button without label, key or children is also
    // square and keeps its width while the spinner replaces the icon.
    const bool icon_only = label_.empty() && !key_ && children_.empty();

    auto box = gui::h_flex()
                   .id(id_)
                   .state_enabled(!inert)
                   .state_selected(selected_)
                   .flex_none()
                   .justify_center()
                   .gap(gui::rems(0.375f))
                   .text_color(colors.fg)
                   .text_size(gui::rems(control_text_rem(size_)))
                   .font_weight(gui::FontWeight::Medium)
                   .whitespace_nowrap();
    if (variant_ == ButtonVariant::Link) {
        box.h(height_.value_or(gui::px(height)));
    } else {
        // A given height wins over the scale. A Small button at a 20 px rem is otherwise 26 * 20 /
        // 16 = 32.5 px high, and an icon-only one uses the same value as its width.
        box.h(height_.value_or(gui::px(height)));
        if (icon_only)
            box.w(height_.value_or(gui::px(height)));
        else
            box.p_x(gui::px(size_ == ControlSize::XSmall ? 6.f : size_ == ControlSize::Small ? 10.f : 14.f));
    }
    if (full_width_)
        box.w_full();
    if (colors.bg)
        box.bg(*colors.bg);
    if (colors.border && bordered_)
        box.border().border_color(*colors.border);
    // The corners run clockwise from the top left, so the left flag sets the first and last values
    // and the right flag the middle two.
    box.style().corner_radii = { gui::px(round_left_ ? radius : 0), gui::px(round_right_ ? radius : 0),
        gui::px(round_right_ ? radius : 0), gui::px(round_left_ ? radius : 0) };
    if (tab_stop_) {
        static const gui::KeyContext kContext = *gui::KeyContext::parse("Button");
        box.key_context(kContext).tab_stop(!inert);
    }
    if (inert) {
        // Disabled wins when both flags are set: the opacity is then 0.5, not 0.75.
        box.opacity(disabled_ ? 0.5f : 0.75f).cursor(gui::CursorStyle::NotAllowed);
    } else {
        box.focus_visible(show_ring(focus_ring(theme)));
        box.cursor_pointer();
        if (colors.hover) {
            gui::Hsla hover = *colors.hover;
            box.hover([hover](gui::Style& s) { s.bg(hover); });
        }
        if (variant_ == ButtonVariant::Link)
            box.hover([](gui::Style& s) { s.underline(); });
        if (on_click_)
            box.on_click(std::move(on_click_));
    }
    // Attached outside the inert branch, so a disabled or loading button has its tooltip too.
    if (tooltip_)
        box.tooltip(kit::tooltip(*tooltip_));

    const float icon_rem = size_ == ControlSize::XSmall ? 0.75f : 1.f;
    if (loading_) {
        if (loading_icon_)
            box.child(kit::icon(*loading_icon_).size(gui::rems(icon_rem)));
        else
            box.child(spinner().size(gui::rems(icon_rem)).color(colors.fg));
    } else if (icon_) {
        box.child(kit::icon(*icon_).size(gui::rems(icon_rem)));
    }
    if (!label_.empty())
        box.child(label_);
    if (key_)
        box.child(key_badge(*key_).inverted(variant_ == ButtonVariant::Primary));
    box.children(std::move(children_));
    return box;
}

void press_on_secondary_enter(gui::Div& box, bool enabled, ClickHandler press)
{
    // Before the input, which would otherwise take the key as its own Enter.
    box.capture_action<input::Enter>(
        [enabled, press = std::move(press)](const input::Enter& enter, gui::Window& window, gui::App& app) {
            // An action handled here stops unless it is propagated, so each refused case must pass
            // it on or the input would lose its plain Enter.
            if (!enter.secondary || !enabled || !press) {
                app.propagate();
                return;
            }
            press(gui::ClickEvent {}, window, app);
        });
}

gui::AnyElement ButtonGroup::into_element() &&
{
    auto row = gui::h_flex().id(id_).flex_none();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        Button& b = buttons_[i];
        // Only the outer corners stay round; a lone button is both first and last and keeps all
        // four.
        b.round_left_ = i == 0;
        b.round_right_ = i + 1 == buttons_.size();
        row.child(std::move(b));
    }
    return row;
}

} // namespace kit
