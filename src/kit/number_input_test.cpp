/*
 * Drives the number input through a test window with clicks and keystrokes, then checks the stored
 * value, the shown text and the list of emitted changes. A shared fixture renders one input and
 * records its events. Typing alone commits nothing, so the tests follow it with Enter, a blur or a
 * step before expecting a new value.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/number_input.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Holds the app, the window and the input under test. The render callback and the event handler
// capture this object's address, so a fixture must stay where it was built.
struct Fixture {
    gui::test::TestApp t;
    std::optional<gui::Entity<NumberInputState>> number;
    std::vector<double> changes;
    gui::Subscription sub;
    std::optional<gui::test::TestWindow> w;

    Fixture(NumberRange range, double start)
    {
        w.emplace(test::open_kit_window(t, [this, range, start](Window& window, App& app) -> gui::AnyElement {
            // Creating the state needs a window, so it happens inside the render callback. The
            // check keeps later renders from replacing the state and losing its value.
            if (!number) {
                number = NumberInputState::create(window, app, range);
                // The start value is set before the subscription exists, so it can't show up in
                // the recorded changes.
                number->update(app, [&](NumberInputState& s, auto& cx) { s.set_value(start, cx); });
                sub = app.subscribe<NumberInputChanged>(
                    *number, [this](auto&, const NumberInputChanged& e, App&) { changes.push_back(e.value); });
            }
            return gui::div().p(gui::px(20)).child(number_input(*number).id("size"));
        }));
        w->draw();
    }
    double value() { return number->read(t.app()).value(); }
    std::string text() { return w->find("size")->text; }
    // Replaces the field's text with `typed`, leaving focus in it.
    void type(std::string_view typed)
    {
        w->simulate_click("size-text");
        w->simulate_keystrokes("ctrl-a");
        // Typing an empty string would leave the selected text in place, so the selection is
        // deleted instead.
        if (typed.empty())
            w->simulate_keystrokes("backspace");
        else
            w->simulate_text(typed);
        w->draw();
    }
};

// Covers what Enter does with good, out-of-range and unreadable text, starting from 16 in a range
// of 12 to 24.
TEST(NumberInput, TypedTextIsClampedOrRestored)
{
    struct Case {
        std::string typed;
        double value;
        std::string text;
        bool changed;
    };
    const std::vector<Case> cases = {
        { "20", 20, "20", true },
        { "30", 24, "24", true }, // above the maximum
        { "5", 12, "12", true }, // below the minimum
        { " 18.5 ", 18.5, "18.5", true }, // blanks around, a fraction
        { "+13", 13, "13", true },
        { "16", 16, "16", false }, // unchanged: no event
        { "abc", 16, "16", false }, // not a number: the last value comes back
        { "", 16, "16", false },
        { "12px", 16, "16", false },
        { "1e3", 16, "16", false },
        { "inf", 16, "16", false },
        { "nan", 16, "16", false },
        { "-", 16, "16", false },
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts the value at 16 again with no recorded changes.
        Fixture f({ 12, 24, 1 }, 16);
        f.type(c.typed);
        f.w->simulate_keystrokes("enter");
        f.w->draw();
        EXPECT_EQ(f.value(), c.value) << c.typed;
        EXPECT_EQ(f.text(), c.text) << c.typed;
        // Comparing the whole list also catches a repeated event, not just a missing one.
        EXPECT_EQ(f.changes, c.changed ? std::vector<double> { c.value } : std::vector<double> {}) << c.typed;
    }
}

// Blur commits just as Enter does. The second round shows that unreadable text restores "21" and
// adds no event.
TEST(NumberInput, LeavingTheFieldCommitsTheText)
{
    Fixture f({ 12, 24, 1 }, 16);
    f.type("21");
    EXPECT_EQ(f.value(), 16); // nothing read while typing
    f.w->window().blur();
    f.w->draw();
    EXPECT_EQ(f.value(), 21);
    EXPECT_EQ(f.changes, std::vector<double> { 21 });

    f.type("x");
    f.w->window().blur();
    f.w->draw();
    EXPECT_EQ(f.text(), "21");
    EXPECT_EQ(f.changes, std::vector<double> { 21 });
}

// Starts one step below the maximum, so the first click reaches 24 and disables the plus button.
TEST(NumberInput, ButtonsAndKeysStepWithinTheRange)
{
    Fixture f({ 12, 24, 1 }, 23);
    f.w->simulate_click("size-increment");
    f.w->draw();
    EXPECT_EQ(f.value(), 24);
    EXPECT_FALSE(f.w->find("size-increment")->enabled);
    f.w->simulate_click("size-increment"); // disabled at the maximum
    f.w->simulate_click("size-text");
    f.w->simulate_keystrokes("up"); // clamped: no change
    f.w->simulate_keystrokes("down down");
    f.w->draw();
    EXPECT_EQ(f.value(), 22);
    EXPECT_EQ(f.text(), "22");
    // One entry for the first click and one for each down key; the click on the disabled button
    // and the clamped up key add none.
    EXPECT_EQ(f.changes, (std::vector<double> { 24, 23, 22 }));

    // Typed text counts before the step; invalid text steps from the last value.
    f.type("15");
    f.w->simulate_keystrokes("up");
    EXPECT_EQ(f.value(), 16);
    // The last value is 16 here, so unreadable text followed by down gives 15.
    f.type("oops");
    f.w->simulate_keystrokes("down");
    f.w->draw();
    EXPECT_EQ(f.value(), 15);
    EXPECT_EQ(f.text(), "15");

    // Three clicks go 15, 14, 13, 12 and end exactly on the minimum.
    f.w->simulate_click("size-decrement");
    f.w->simulate_click("size-decrement");
    f.w->simulate_click("size-decrement");
    f.w->draw();
    EXPECT_EQ(f.value(), 12);
    EXPECT_FALSE(f.w->find("size-decrement")->enabled);
}

// Plain addition would give 0.30000000000000004 for the first click, and the text would show it.
TEST(NumberInput, FractionalStepsStayOnTheStepsDecimals)
{
    Fixture f({ 0, 1, 0.1 }, 0.2);
    f.w->simulate_click("size-increment");
    f.w->draw();
    EXPECT_EQ(f.text(), "0.3");
    // Seven clicks go from 0.3 to 1, and the other five must stay there.
    for (int i = 0; i < 12; ++i)
        f.w->simulate_click("size-increment");
    f.w->draw();
    EXPECT_EQ(f.value(), 1);
}

// The start value 40 is clamped to 24, then the new range pulls it down to 10. The step of 0 is
// replaced by 1, and neither change emits an event.
TEST(NumberInput, SetValueAndRangeClampWithoutEvents)
{
    Fixture f({ 12, 24, 1 }, 40);
    EXPECT_EQ(f.value(), 24);
    f.number->update(f.t.app(), [](NumberInputState& s, auto& cx) { s.set_range({ 0, 10, 0 }, cx); });
    f.w->draw();
    EXPECT_EQ(f.value(), 10);
    EXPECT_EQ(f.number->read(f.t.app()).range().step, 1);
    EXPECT_EQ(f.text(), "10");
    EXPECT_TRUE(f.changes.empty());
}

} // namespace
} // namespace kit
