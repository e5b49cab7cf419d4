/*
 * Keeps a number in step with an editable text field and draws the field between a minus and a
 * plus button. Enter, blur, the buttons and the up and down keys all read the typed text first,
 * then pass through one routine that clamps, stores, redisplays and, if the number moved, emits an
 * event. Programmatic changes skip that routine and so emit nothing. The range must be valid
 * before a clamp, and the field must exist before its text is written.
 */
#include "kit/number_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "gui/window.h"
#include "kit/actions.h"
#include "kit/button.h"
#include "kit/focus_ring.h"
#include "kit/theme.h"

namespace kit {
namespace {

// Decimal places of `step`, so that repeated steps of 0.1 give 0.3, not 0.30000000000000004.
int decimals_of(double step)
{
    // Counts the digits after the dot in the shortest text: 0.25 gives 2 and 5 gives 0. Exponent
    // text such as "1e-05" has no usable count, so -1 tells round_to to leave the value alone.
    std::string text = NumberInputState::format(step);
    if (text.find('e') != std::string::npos)
        return -1;
    auto dot = text.find('.');
    return dot == std::string::npos ? 0 : std::min(12, int(text.size() - dot - 1));
}

double round_to(double value, int decimals)
{
    if (decimals < 0)
        return value;
    // For 0.2 + 0.1 with one decimal, the sum is scaled to about 3, rounded to exactly 3 and
    // divided back to 0.3.
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

gui::Entity<NumberInputState> NumberInputState::create(gui::Window& window, gui::App& app, NumberRange range)
{
    auto input = InputState::create(window, app);
    return app.new_entity<NumberInputState>([&](gui::Context<NumberInputState>& cx) {
        NumberInputState s;
        s.input_ = input;
        // Both subscriptions are kept as members next to the field they watch, and both end in
        // commit.
        s.on_enter_ = cx.subscribe(input,
            [](NumberInputState& self, const gui::Entity<InputState>&, const InputPressEnter&,
                gui::Context<NumberInputState>& cx) { self.commit(cx); });
        s.on_blur_ = cx.subscribe(input,
            [](NumberInputState& self, const gui::Entity<InputState>&, const InputBlurred&,
                gui::Context<NumberInputState>& cx) { self.commit(cx); });
        // The field is already set here, so this also writes the first text. The value starts from
        // 0 and is pulled into the range: 12 to 24 starts at 12.
        s.set_range(range, cx);
        s.value_ = s.clamp(0);
        s.show(cx);
        return s;
    });
}

void NumberInputState::set_value(double value, gui::Context<NumberInputState>& cx)
{
    // NaN and infinities leave the stored value alone, but show still runs and replaces any
    // uncommitted text.
    if (std::isfinite(value))
        value_ = clamp(value);
    show(cx);
}

void NumberInputState::set_range(NumberRange range, gui::Context<NumberInputState>& cx)
{
    // The negated comparisons also catch NaN, which fails every ordered comparison: a NaN max
    // becomes min, and a NaN step becomes 1.
    if (!(range.max >= range.min))
        range.max = range.min;
    if (!(range.step > 0))
        range.step = 1;
    range_ = range;
    value_ = clamp(value_);
    // show dereferences the optional field, so it must not run on a state that has none yet.
    if (input_)
        show(cx);
}

void NumberInputState::commit(gui::Context<NumberInputState>& cx)
{
    if (auto typed = parse(input_->read(cx).value()))
        change_to(*typed, cx);
    else
        show(cx);
}

void NumberInputState::focus(gui::Window& window, gui::App& app) const
{
    input_->read(app).focus(window);
}

void NumberInputState::step_by(int direction, gui::Context<NumberInputState>& cx)
{
    // Typed text is clamped before the step is added: in 12 to 24, "30" followed by down gives 23.
    // Unreadable text falls back to the stored value.
    double base = parse(input_->read(cx).value()).transform([&](double v) { return clamp(v); }).value_or(value_);
    change_to(round_to(base + direction * range_.step, decimals_of(range_.step)), cx);
}

void NumberInputState::change_to(double value, gui::Context<NumberInputState>& cx)
{
    double next = clamp(value);
    // Compared with the stored value, not the typed text: with 16 stored, typing "15" and pressing
    // up lands on 16 again and emits nothing.
    bool changed = next != value_;
    value_ = next;
    // Runs even without a change, since the field may still hold text like "30" while the value
    // stays 24. Storing and showing come before the event, so subscribers see the new state.
    show(cx);
    if (changed)
        cx.emit(NumberInputChanged { value_ });
}

void NumberInputState::show(gui::Context<NumberInputState>& cx)
{
    std::string text = format(value_);
    input_->update(cx, [&](InputState& input, gui::Context<InputState>& icx) {
        if (input.value() != text)
            input.set_value(text, icx);
    });
    cx.notify();
}

double NumberInputState::clamp(double value) const
{
    // std::clamp requires min <= max, which set_range guarantees.
    return std::clamp(value, range_.min, range_.max);
}

std::optional<double> NumberInputState::parse(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus, so the plus is dropped by hand.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The whole text must be consumed: "12px" stops at the p, and "1e3" stops at the e because of
    // the fixed format. "inf" and "nan" do parse, so the finite check turns them away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value; // no "-0"
}

std::string NumberInputState::format(double value)
{
    if (value == 0)
        value = 0; // no "-0"
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that identify the double, which fit
    // easily in 64 characters.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

gui::AnyElement NumberInput::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    const NumberInputState& s = state_.read(app);
    const bool focused = s.input().read(app).focused();
    auto weak = state_.downgrade();
    // Builds the handler shared by buttons and keys. It holds a weak handle, so a rendered element
    // doesn't keep the state alive.
    auto step = [weak](int direction) {
        return [weak, direction](gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](NumberInputState& s, gui::Context<NumberInputState>& cx) {
                direction > 0 ? s.increment(cx) : s.decrement(cx);
            });
        };
    };
    std::string id = id_.text;
    auto box
        = gui::h_flex()
              .id(id_)
              .key_context("NumberInput")
              .flex_none()
              .gap(gui::px(2))
              .p_x(gui::px(3))
              .h(gui::px(control_height(size_, theme.font_size)))
              .bg(c.background)
              .border()
              .border_color(focused ? c.ring : c.input)
              .rounded(gui::px(theme.radius))
              // The input lets up and down through (it is single-line); here they step.
              .on_action<input::Up>([f = step(1)](const input::Up&, gui::Window& w, gui::App& app) { f(w, app); })
              .on_action<input::Down>([f = step(-1)](const input::Down&, gui::Window& w, gui::App& app) { f(w, app); });
    box.w(width_.value_or(gui::rems(8)));
    if (focused)
        box.style().outline = input_focus_ring(theme);
    ControlSize button_size = size_ == ControlSize::Large ? ControlSize::Small : ControlSize::XSmall;
    // The input takes the keyboard; up and down step from there.
    box.child(icon_button(id + "-decrement", "minus")
                  .size(button_size)
                  .tab_stop(false)
                  .tooltip("Decrease")
                  .disabled(s.value() <= s.range().min)
                  .on_click([f = step(-1)](const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(w, app); }));
    // The zero minimum width lets the text shrink instead of pushing the buttons out of the box.
    // The box draws the background and border, so the inner input's own appearance is off.
    box.child(gui::div()
                  .flex_1()
                  .min_w(gui::px(0))
                  .child(text_input(s.input()).id(id + "-text").appearance(false).size(size_)));
    box.child(icon_button(id + "-increment", "plus")
                  .size(button_size)
                  .tab_stop(false)
                  .tooltip("Increase")
                  .disabled(s.value() >= s.range().max)
                  .on_click([f = step(1)](const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(w, app); }));
    return box;
}

} // namespace kit
