#pragma once

// Number input: a text input with decrement and increment buttons over a range and a
// step, yielding a double. `NumberInputState` is the entity (it owns an `InputState`);
// `number_input(state)` renders it.
//
// The value only ever holds a number inside the range. Typed text is read when the user
// presses Enter or leaves the field: a number becomes the value (clamped to the range),
// anything else puts the last value back. The buttons and the up/down keys first read
// the typed text the same way, then move by one step and clamp.
//
// Event: `NumberInputChanged{value}` after each change made by the user (not after
// `set_value`).

#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/subscription.h"
#include "kit/control_size.h"
#include "kit/text_input.h"

namespace kit {

struct NumberRange {
    double min = 0;
    double max = 100;
    double step = 1;
    bool operator==(const NumberRange&) const = default;
};

struct NumberInputChanged {
    double value = 0;
};

class NumberInputState {
public:
    static gui::Entity<NumberInputState> create(gui::Window& window, gui::App& app, NumberRange range = {});

    double value() const { return value_; }
    const NumberRange& range() const { return range_; }
    // Shows `value` clamped to the range, without an event.
    void set_value(double value, gui::Context<NumberInputState>& cx);
    // Replaces the range (a min above the max is raised max; a step of zero or less is 1)
    // and clamps the value into it, without an event.
    void set_range(NumberRange range, gui::Context<NumberInputState>& cx);
    // Reads the typed text, then moves by one step up or down.
    void increment(gui::Context<NumberInputState>& cx) { step_by(1, cx); }
    void decrement(gui::Context<NumberInputState>& cx) { step_by(-1, cx); }
    // Reads the typed text: a number becomes the value, clamped; anything else restores
    // the text of the last value.
    void commit(gui::Context<NumberInputState>& cx);

    const gui::Entity<InputState>& input() const { return *input_; }
    void focus(gui::Window& window, gui::App& app) const;

    // A finite decimal number, with optional blanks around and a leading sign.
    static std::optional<double> parse(std::string_view text);
    // The shortest text that reads back as `value` ("16", "0.5", "-2").
    static std::string format(double value);

private:
    void step_by(int direction, gui::Context<NumberInputState>& cx);
    // Clamps, shows and reports the value when it changed.
    void change_to(double value, gui::Context<NumberInputState>& cx);
    void show(gui::Context<NumberInputState>& cx);
    double clamp(double value) const;

    NumberRange range_;
    double value_ = 0;
    std::optional<gui::Entity<InputState>> input_;
    gui::Subscription on_enter_, on_blur_;
};

class NumberInput {
public:
    explicit NumberInput(gui::Entity<NumberInputState> state)
        : state_(std::move(state))
    {
    }
    // The field's id; its buttons are "<id>-decrement" and "<id>-increment".
    NumberInput&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    NumberInput&& size(ControlSize s)
    {
        size_ = s;
        return std::move(*this);
    }
    NumberInput&& w(gui::Length width)
    {
        width_ = width;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Entity<NumberInputState> state_;
    gui::ElementId id_ = "number-input";
    ControlSize size_ = ControlSize::Medium;
    std::optional<gui::Length> width_;
};

inline NumberInput number_input(gui::Entity<NumberInputState> state)
{
    return NumberInput(std::move(state));
}

} // namespace kit
