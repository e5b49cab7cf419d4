/*
 * Drives a real text input in a test window through typed text, keystrokes, clicks and direct
 * input handler calls, then checks its text, selection, events and drawn state. Most tests build a
 * Fixture, which opens the window, creates the input on the first frame, focuses it and logs its
 * events as strings in arrival order. A test changes what the next frame shows through the
 * fixture's flag and then has to redraw. Offsets read from the edit state are bytes, while those
 * passed through the input handler are UTF-16 units.
 */
#include <gtest/gtest.h>

#include "gui/clipboard.h"
#include "gui/div.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "kit/actions.h"
#include "kit/text_input.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Members are destroyed in reverse order, so the window and the subscriptions go before the log
// they write to, and the app goes last. The callbacks capture `this`, so a fixture has to stay at
// the address where it was built.
struct Fixture {
    gui::test::TestApp t;
    std::optional<gui::Entity<InputState>> input;
    std::vector<std::string> events;
    std::vector<gui::Subscription> subs;
    std::optional<gui::test::TestWindow> w;
    bool disabled = false; // how the next frame draws the input

    // `configure` runs once, straight after the input is created and before the subscriptions
    // exist, so nothing it does reaches the log. An empty function skips the step.
    explicit Fixture(std::function<void(InputState&)> configure = {})
    {
        w.emplace(test::open_kit_window(t, [this, configure](Window& window, App& app) -> gui::AnyElement {
            // The builder runs for every frame, but the input and its subscriptions are made only
            // once; otherwise each redraw would start with an empty field and log events twice.
            if (!input) {
                input = InputState::create(window, app);
                if (configure)
                    input->update(app, [&](InputState& s, auto&) { configure(s); });
                subs.push_back(app.subscribe<InputChanged>(*input, [this](auto&, const InputChanged&, App& app) {
                    events.push_back("change:" + input->read(app).value());
                }));
                subs.push_back(app.subscribe<InputPressEnter>(*input, [this](auto&, const InputPressEnter& e, App&) {
                    events.push_back(e.secondary ? "enter:secondary" : "enter");
                }));
                subs.push_back(app.subscribe<InputFocused>(
                    *input, [this](auto&, const InputFocused&, App&) { events.push_back("focus"); }));
                subs.push_back(app.subscribe<InputBlurred>(
                    *input, [this](auto&, const InputBlurred&, App&) { events.push_back("blur"); }));
            }
            return gui::div().p(gui::px(20)).child(text_input(*input).id("field").w(gui::px(300)).disabled(disabled));
        }));
        // The builder has to have created the input before it can be focused. The second draw
        // renders it with focus, and this focusing is the "focus" entry at the head of the log.
        w->draw();
        input->read(t.app()).focus(w->window());
        w->draw();
    }
    const TextEdit& edit() { return input->read(t.app()).edit(); }
    std::string value() { return input->read(t.app()).value(); }
};

TEST(TextInput, KeySequencesEditTextAndSelection)
{
    struct Case {
        std::string typed; // text typed first
        std::string keys; // then these keystrokes
        std::string text; // resulting text
        // Byte offsets: the anchor is the fixed end of the selection and the cursor the moving
        // one, so equal values mean a bare caret. For "left left shift-left" after "hello", the
        // caret goes from 5 to 3, then the cursor alone moves on to 2.
        std::size_t anchor, cursor;
    };
    // In "héllo" the é fills bytes 1 to 3, so four steps left from the end at 6 visit 5, 4, 3 and
    // 1.
    const std::vector<Case> cases = {
        { "hello", "", "hello", 5, 5 },
        { "hello", "backspace backspace", "hel", 3, 3 },
        { "hello", "left left shift-left", "hello", 3, 2 },
        { "hello", "left left shift-left backspace", "helo", 2, 2 },
        { "hello world", "ctrl-left", "hello world", 6, 6 },
        { "hello world", "ctrl-backspace", "hello ", 6, 6 },
        { "hello world", "home delete", "ello world", 0, 0 },
        { "hello world", "ctrl-a", "hello world", 0, 11 },
        { "hello world", "shift-home", "hello world", 11, 0 },
        { "héllo", "left left left left", "héllo", 1, 1 }, // é is one step, two bytes
        { "héllo", "home right right backspace", "hllo", 1, 1 }, // removes both bytes
        { "abc", "ctrl-z", "", 0, 0 }, // one typing run, one undo
        { "abc", "ctrl-z ctrl-shift-z", "abc", 3, 3 },
        { "ab", "ctrl-a ctrl-x ctrl-v ctrl-v", "abab", 4, 4 },
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps text, selection and undo history from leaking into the
        // next one.
        Fixture f;
        f.w->simulate_text(c.typed);
        if (!c.keys.empty())
            f.w->simulate_keystrokes(c.keys);
        EXPECT_EQ(f.value(), c.text) << c.typed << " / " << c.keys;
        EXPECT_EQ(f.edit().anchor(), c.anchor) << c.typed << " / " << c.keys;
        EXPECT_EQ(f.edit().cursor(), c.cursor) << c.typed << " / " << c.keys;
    }
}

TEST(TextInput, EventsChangeEnterFocusBlur)
{
    Fixture f;
    f.w->simulate_text("ab");
    f.w->simulate_keystrokes("enter ctrl-enter");
    // The blur has to be delivered before the log is compared, hence the run until no work is
    // left.
    f.w->window().blur();
    f.t.run_until_parked();
    // The exact list also shows that each typed character reports its own change and that neither
    // form of Enter changes the text of a single-line input.
    EXPECT_EQ(
        f.events, (std::vector<std::string> { "focus", "change:a", "change:ab", "enter", "enter:secondary", "blur" }));
    // Programmatic values are not user edits.
    f.events.clear();
    f.input->update(f.t.app(), [](InputState& s, auto& cx) { s.set_value("set", cx); });
    f.w->draw();
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.w->find("field")->text, "set");
}

// Whether an input takes anything is the frame's to say: drawn disabled it keeps its text,
// selection and events whatever arrives, and drawing it so writes nothing into it.
TEST(TextInput, ADisabledInputRefusesTypingUntilDrawnEnabled)
{
    Fixture f;
    f.w->simulate_text("ab");
    f.events.clear();
    f.disabled = true;
    // Read before the refresh, so that exactly one more frame proves that drawing the input
    // disabled does not trigger a further redraw.
    const std::uint64_t frames = f.w->window().frame_number();
    f.w->window().refresh();
    f.t.run_until_parked();
    EXPECT_EQ(f.w->window().frame_number(), frames + 1) << "drawing it disabled asks for no other frame";
    EXPECT_FALSE(f.w->find("field")->enabled);

    // Gives ctrl-v something to insert, so a paste that got through would show up in the value.
    f.t.app().clipboard().write_text("pasted");
    const auto field = f.w->find("field")->bounds;
    // The caret stands at 2, after "ab"; a "left" that got through would move it to 1, and a
    // "backspace" would leave "a".
    for (const char* keys : { "backspace", "ctrl-a", "ctrl-v", "ctrl-z", "enter", "ctrl-enter", "left" }) {
        f.w->simulate_keystrokes(keys);
        EXPECT_EQ(f.value(), "ab") << keys;
        EXPECT_EQ(f.edit().cursor(), 2u) << keys;
    }
    f.w->simulate_text("c");
    // The click test below uses this same offset on an enabled field, where it puts the caret at
    // 0, so a caret still at 2 means the press was ignored.
    f.w->simulate_click_at({ field.left() + 11, field.center().y });
    EXPECT_EQ(f.value(), "ab");
    EXPECT_EQ(f.edit().cursor(), 2u) << "a press places no caret";
    EXPECT_TRUE(f.events.empty());

    f.disabled = false;
    f.w->window().refresh();
    f.w->draw();
    // Typing works again without a new focus call, and the log holds no blur or focus entry, so
    // the input kept its focus while disabled. The "c" lands after "ab" because the caret never
    // moved.
    f.w->simulate_text("c");
    f.w->simulate_keystrokes("enter");
    EXPECT_EQ(f.value(), "abc");
    EXPECT_EQ(f.events, (std::vector<std::string> { "change:abc", "enter" }));
}

// An action known only to this test, whose handler counts how often a binding outside the input
// fires.
struct Close : gui::ActionBase<Close> {
    static constexpr std::string_view kName = "test::Close";
};

TEST(TextInput, OwnBindingsBeatContextFreeOnesAndEscapePropagates)
{
    Fixture f;
    int closes = 0, reserved = 0;
    // Context-free "backspace" and an Escape binding of the surrounding context.
    f.t.app().bind_keys({ gui::KeyBinding::make("backspace", Close {}), gui::KeyBinding::make("escape", Close {}) });
    auto s1 = f.t.app().on_action<Close>([&](const Close&, App&) { ++closes; });
    (void)reserved;
    f.w->simulate_text("xy");
    // The input's own binding and the context-free one both match this key. One character removed
    // and no close counted show that only the input's own ran.
    f.w->simulate_keystrokes("backspace");
    EXPECT_EQ(f.value(), "x");
    EXPECT_EQ(closes, 0);
    // Escape: the input has nothing to cancel, so the next binding fires.
    f.w->simulate_keystrokes("escape");
    EXPECT_EQ(closes, 1);
}

TEST(TextInput, CompositionThroughTheInputHandlerIsOneUndoStep)
{
    Fixture f;
    f.w->simulate_text("a");
    // Each frame registers a fresh handler.
    auto handler = [&] {
        f.w->draw();
        return f.w->window().input_handler();
    };
    ASSERT_NE(handler(), nullptr);
    handler()->replace_and_mark_text_in_range(std::nullopt, "k", gui::Utf16Range { 1, 1 });
    // Without an explicit range the new text replaces the marked "k". The mark then covers 1 to 2,
    // because か is a single UTF-16 unit although it takes three bytes.
    handler()->replace_and_mark_text_in_range(std::nullopt, "か", gui::Utf16Range { 1, 1 });
    EXPECT_EQ(handler()->marked_text_range(), (gui::Utf16Range { 1, 2 }));
    // Committing replaces the marked text and ends the composition, leaving the caret at unit 2,
    // after "a" and 漢.
    handler()->replace_text_in_range(std::nullopt, "漢");
    EXPECT_EQ(f.value(), "a漢");
    EXPECT_FALSE(f.edit().marked());
    EXPECT_EQ(handler()->selected_text_range()->range, (gui::Utf16Range { 2, 2 }));
    // One undo takes back the whole composition without stopping at か or "k", and leaves the "a"
    // typed before it.
    f.w->simulate_keystrokes("ctrl-z");
    EXPECT_EQ(f.value(), "a");
    // An emoji is two UTF-16 units.
    f.w->simulate_text("😀b");
    // The text is "a😀b", so the caret is at 1 + 2 + 1 = 4 units, and the range 1 to 3 below spans
    // both halves of the emoji.
    EXPECT_EQ(handler()->selected_text_range()->range.start, 4u);
    std::optional<gui::Utf16Range> adjusted;
    EXPECT_EQ(handler()->text_for_range({ 1, 3 }, &adjusted), "😀");
}

TEST(TextInput, MultiLineEnterBreaksLinesAutoGrowsAndUpDownMove)
{
    Fixture f([](InputState& s) { s.auto_grow(1, 3); });
    // Measured while the field is empty and one row high, as the base for the growth check.
    float one_row = f.w->find("field")->bounds.size.height;
    f.w->simulate_text("ab");
    f.w->simulate_keystrokes("enter");
    f.w->simulate_text("cd");
    f.w->simulate_keystrokes("enter");
    f.w->simulate_text("ef");
    f.w->simulate_keystrokes("enter");
    f.w->simulate_text("gh");
    EXPECT_EQ(f.value(), "ab\ncd\nef\ngh");
    // Four lines are typed, but growth stops at the maximum of three rows.
    EXPECT_EQ(f.input->read(f.t.app()).visible_rows(), 3);
    EXPECT_GT(f.w->find("field")->bounds.size.height, one_row * 2);
    // The lines start at bytes 0, 3, 6 and 9 and the caret is at 11, column 2 of "gh". Up keeps
    // the column and gives 8, left gives 7, and the next up goes to column 1 of "cd", which is 4.
    f.w->simulate_keystrokes("up left");
    EXPECT_EQ(f.edit().cursor(), 7u); // "e|f"
    f.w->simulate_keystrokes("up");
    EXPECT_EQ(f.edit().cursor(), 4u); // "c|d"
    f.w->simulate_keystrokes("ctrl-enter");
    EXPECT_EQ(f.events.back(), "enter:secondary");
}

TEST(TextInput, ClickPlacesCaretAndClearButtonEmpties)
{
    // Built without the fixture because the field needs a clear button and must start unfocused,
    // so that the click itself is what focuses it.
    gui::test::TestApp t;
    std::optional<gui::Entity<InputState>> input;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) -> gui::AnyElement {
        if (!input)
            input = InputState::create(window, app);
        return gui::div().p(gui::px(20)).child(text_input(*input).id("field").cleanable().w(gui::px(300)));
    });
    input->update(t.app(), [](InputState& s, auto& cx) { s.set_value("hello", cx); });
    w.draw();
    auto field = w.find("field")->bounds;
    w.simulate_click_at({ field.left() + 11, field.center().y });
    EXPECT_TRUE(input->read(t.app()).focus_handle().is_focused(w.window()));
    EXPECT_EQ(input->read(t.app()).edit().cursor(), 0u);
    // The button is present only while there is text to clear, so it is gone once the value is
    // empty.
    w.simulate_click("input-clear");
    EXPECT_EQ(input->read(t.app()).value(), "");
    EXPECT_FALSE(w.find("input-clear"));
}

} // namespace
} // namespace kit
