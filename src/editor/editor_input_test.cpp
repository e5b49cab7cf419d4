// Keyboard, input-method, mouse and find behaviour of the editor through its window.

#include "editor/actions.h"
#include "editor/boundaries.h"
#include "editor/editor_test_support.h"
#include "gui/clipboard.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "kit/button.h"
#include "tests/support/kit/kit_test_window.h"

#include <gtest/gtest.h>

#include <thread>

namespace editor {
namespace {

using namespace editor::test;
using namespace std::chrono_literals;

// The editor's reserved bindings as the shell installs them on Linux.
void bind_editor_keys(gui::App& app)
{
    register_actions();
    using gui::KeyBinding;
    app.bind_keys({
        KeyBinding::make("enter", Enter {}),
        KeyBinding::make("tab", Tab {}),
        KeyBinding::make("backspace", Backspace {}),
        KeyBinding::make("ctrl-backspace", BackspaceWord {}),
        KeyBinding::make("ctrl-shift-backspace", BackspaceAll {}),
        KeyBinding::make("delete", Delete {}),
        KeyBinding::make("ctrl-delete", DeleteWordForward {}),
        KeyBinding::make("up", Up {}),
        KeyBinding::make("down", Down {}),
        KeyBinding::make("left", Left {}),
        KeyBinding::make("ctrl-left", AltLeft {}),
        KeyBinding::make("home", CmdLeft {}),
        KeyBinding::make("right", Right {}),
        KeyBinding::make("ctrl-right", AltRight {}),
        KeyBinding::make("end", CmdRight {}),
        KeyBinding::make("ctrl-home", CmdUp {}),
        KeyBinding::make("ctrl-end", CmdDown {}),
        KeyBinding::make("shift-up", SelectUp {}),
        KeyBinding::make("shift-down", SelectDown {}),
        KeyBinding::make("shift-left", SelectLeft {}),
        KeyBinding::make("shift-right", SelectRight {}),
        KeyBinding::make("ctrl-shift-left", SelectWordLeft {}),
        KeyBinding::make("ctrl-shift-right", SelectWordRight {}),
        KeyBinding::make("shift-home", SelectCmdLeft {}),
        KeyBinding::make("shift-end", SelectCmdRight {}),
        KeyBinding::make("ctrl-a", SelectAll {}),
        KeyBinding::make("ctrl-c", Copy {}),
        KeyBinding::make("ctrl-x", Cut {}),
        KeyBinding::make("ctrl-v", Paste {}),
        KeyBinding::make("ctrl-z", Undo {}),
        KeyBinding::make("ctrl-shift-z", Redo {}),
        KeyBinding::make("ctrl-f", Find {}),
        KeyBinding::make("escape", CloseFind {}, "Editor"),
    });
}

struct EditorInputTest : ::testing::Test {
    gui::test::TestApp t;
    git_test::ScratchRepo repo;
    std::optional<gui::Entity<Editor>> editor;
    std::optional<gui::test::TestWindow> window;

    // An editor on `text` (committed as `head`, when given, so it shows a diff).
    void open(const std::string& text, std::optional<std::string> head = std::nullopt)
    {
        repo.write("file.txt", head.value_or(text));
        repo.commit_all("base");
        repo.write("file.txt", text);
        editor = Editor::new_with_paths(repo.path(), repo.file_path("file.txt"), t);
        window = kit::test::open_kit_window(
            t, [this](gui::Window&, gui::App&) { return gui::view(*editor); }, { 800, 400 });
        bind_editor_keys(t);
        t.run_until_parked();
        t.advance_clock(100ms);
        window->window().focus(e().focus_handle());
        window->draw();
    }
    Editor& e() { return const_cast<Editor&>(editor->read(t)); }
    std::string text() { return editor_text(t, *editor); }
    void keys(std::string_view keys)
    {
        window->simulate_keystrokes(keys);
        window->draw();
    }
    void caret(uint64_t offset) { place_caret(t, *editor, offset); }
    uint64_t head() { return e().head_offset(); }
};

// The caret blinks only in a focused editor of the active window; elsewhere it stands
// visible and its blink schedules nothing, so an idle window never wakes for it.
TEST_F(EditorInputTest, CaretBlinksOnlyFocusedInTheActiveWindow)
{
    open("one\ntwo\n");
    const auto half = CursorBlink::kInterval;
    auto blink = [&]() -> const CursorBlink& { return e().cursor_blink().read(t); };
    auto step = [&] {
        t.advance_clock(half);
        window->draw();
    };
    step();
    EXPECT_FALSE(blink().visible()) << "focused in the active window: blinks";
    step();
    EXPECT_TRUE(blink().visible());

    struct Case {
        const char* name;
        bool focused;
        bool active;
    };
    for (const Case& c : { Case { "unfocused", false, true }, Case { "window inactive", true, false } }) {
        if (c.focused)
            window->window().focus(e().focus_handle());
        else
            window->window().blur();
        window->platform_window().active = c.active;
        window->window().refresh();
        window->draw();
        for (int i = 0; i < 3; ++i) {
            step();
            EXPECT_TRUE(blink().visible()) << c.name;
            EXPECT_FALSE(blink().blinking()) << c.name;
        }
        window->window().focus(e().focus_handle());
        window->platform_window().active = true;
        window->window().refresh();
        window->draw();
        step();
        EXPECT_FALSE(blink().visible()) << c.name << ": blinks again once focused and active";
    }
}

TEST_F(EditorInputTest, MovesByGraphemeClustersAndWordsOnTheDocument)
{
    // "é" as e + combining accent, a two-code-point emoji, a CRLF line end.
    open("ae\u0301b \U0001F600x\r\nfoo.bar baz_qux\n");
    struct Case {
        uint64_t from;
        std::string keys;
        uint64_t to;
    };
    const std::vector<Case> cases {
        { 1, "right", 3 }, // over e and its accent
        { 3, "left", 1 },
        { 5, "right", 6 }, // the emoji is one character
        { 7, "right", 9 }, // CR LF is one cluster
        { 9, "ctrl-right", 12 }, // foo|.bar
        { 12, "ctrl-right", 13 }, // after the full stop
        { 13, "ctrl-right", 16 },
        { 17, "ctrl-right", 24 }, // the underscore joins an identifier
        { 13, "ctrl-left", 12 },
        { 12, "ctrl-left", 9 },
        { 2, "down", 11 },
        { 11, "up", 2 },
        { 0, "up", 0 },
        // Home and End keep to the line; with Ctrl they go to the document's ends.
        { 20, "end", 24 },
        { 20, "home", 9 },
        { 20, "ctrl-home", 0 },
        { 11, "ctrl-end", 25 },
    };
    for (const auto& c : cases) {
        caret(c.from);
        keys(c.keys);
        EXPECT_EQ(head(), c.to) << c.keys << " from " << c.from;
    }
}

TEST_F(EditorInputTest, VerticalMovesKeepTheGoalColumn)
{
    open("0123456789ab\nabcd\n01234567890123456789\n");
    caret(12);
    keys("down");
    EXPECT_EQ(head(), 17u);
    keys("down");
    EXPECT_EQ(head(), 18u + 12);
}

TEST_F(EditorInputTest, SelectionExtendsAndCollapses)
{
    open("one two three\n");
    caret(4);
    keys("ctrl-shift-right");
    EXPECT_EQ(e().selection(), (Selection { 4, 7 }));
    keys("shift-left shift-left shift-left shift-left shift-left");
    EXPECT_EQ(e().selection(), (Selection { 2, 4 }));
    EXPECT_TRUE(e().selection_reversed());
    keys("right");
    EXPECT_EQ(e().selection(), (Selection { 4, 4 }));
    keys("ctrl-a");
    EXPECT_EQ(e().selection(), (Selection { 0, 14 }));
}

TEST_F(EditorInputTest, EditingKeysUndoAndRedo)
{
    open("alpha beta\n\ngamma\n");
    caret(10);
    keys("ctrl-backspace");
    EXPECT_EQ(text(), "alpha \n\ngamma\n");
    caret(7); // start of the empty line: only the line break before it goes
    keys("ctrl-backspace");
    EXPECT_EQ(text(), "alpha \ngamma\n");
    caret(10);
    keys("ctrl-shift-backspace");
    EXPECT_EQ(text(), "alpha \nma\n");
    // Edits within 300 ms join one undo step; this one is a step of its own.
    std::this_thread::sleep_for(350ms);
    keys("tab");
    EXPECT_EQ(text(), "alpha \n    ma\n");

    keys("ctrl-z");
    EXPECT_EQ(text(), "alpha \nma\n");
    EXPECT_EQ(e().selection(), (Selection { 7, 7 })); // as before the tab
    keys("ctrl-shift-z");
    EXPECT_EQ(text(), "alpha \n    ma\n");
    std::this_thread::sleep_for(350ms);
    keys("ctrl-z a");
    keys("ctrl-shift-z"); // a new change empties the redo history
    EXPECT_EQ(text(), "alpha \nama\n");
    EXPECT_TRUE(e().dirty());
}

// Tab indents in the editor beside other controls too: it never moves the keyboard away.
TEST_F(EditorInputTest, TabIndentsAndKeepsTheKeyboardBesideOtherControls)
{
    open("one\n");
    window = kit::test::open_kit_window(t,
        [this](gui::Window&, gui::App&) {
            return gui::AnyElement(
                gui::div().size_full().child(kit::button("beside").label("Beside")).child(gui::view(*editor)));
        },
        { 800, 400 });
    window->window().focus(e().focus_handle());
    caret(0);
    keys("tab tab");
    EXPECT_EQ(text(), "        one\n");
    EXPECT_TRUE(e().focus_handle().is_focused(window->window()));
}

TEST_F(EditorInputTest, CtrlDeleteDeletesAWordForward)
{
    open("alpha beta\ngamma\n");
    caret(0);
    keys("ctrl-delete");
    EXPECT_EQ(text(), " beta\ngamma\n");
    caret(5); // at the line's end only the line break goes
    keys("ctrl-delete");
    EXPECT_EQ(text(), " betagamma\n");
}

TEST_F(EditorInputTest, ClipboardKeys)
{
    open("copy me\n");
    caret(0);
    keys("ctrl-shift-right ctrl-c ctrl-end");
    EXPECT_EQ(t.app().clipboard().read_text(), "copy");
    keys("ctrl-v");
    EXPECT_EQ(text(), "copy me\ncopy");
    keys("ctrl-a ctrl-x");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(t.app().clipboard().read_text(), "copy me\ncopy");
}

TEST_F(EditorInputTest, InputMethodCompositionCommitsOnce)
{
    open("x\U0001F600y\n");
    auto* handler = window->window().input_handler();
    ASSERT_NE(handler, nullptr);
    caret(2);
    EXPECT_EQ(handler->selected_text_range()->range, (gui::Utf16Range { 3, 3 })); // the emoji counts twice
    std::optional<gui::Utf16Range> adjusted;
    EXPECT_EQ(handler->text_for_range({ 2, 4 }, &adjusted), "y"); // inside the pair maps after it
    EXPECT_EQ(adjusted, (gui::Utf16Range { 3, 4 }));

    handler->replace_and_mark_text_in_range(std::nullopt, "k", gui::Utf16Range { 1, 1 });
    handler->replace_and_mark_text_in_range(std::nullopt, "か", gui::Utf16Range { 1, 1 });
    EXPECT_EQ(text(), "x\U0001F600かy\n");
    EXPECT_EQ(handler->marked_text_range(), (gui::Utf16Range { 3, 4 }));
    handler->replace_text_in_range(std::nullopt, "漢");
    EXPECT_EQ(text(), "x\U0001F600漢y\n");
    EXPECT_FALSE(handler->marked_text_range());
    EXPECT_EQ(e().selection(), (Selection { 3, 3 }));
    EXPECT_EQ(e().selection_undo_history().size(), 1u);

    // A cancelled composition (empty marked text) clears the mark.
    handler->replace_and_mark_text_in_range(std::nullopt, "a", std::nullopt);
    handler->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
    EXPECT_FALSE(handler->marked_text_range());
    EXPECT_EQ(text(), "x\U0001F600漢y\n");
}

TEST_F(EditorInputTest, TheCaretCrossesRemovedRowsAndTypingThereDoesNothing)
{
    open("one\nTWO\nthree\n", "one\ntwo\nthree\n");
    ASSERT_TRUE(e().projection());
    caret(3); // end of "one"
    keys("right");
    ASSERT_TRUE(e().display_selection());
    EXPECT_EQ(e().display_selection()->head, (DisplayCursor { 1, 0 })); // the removed row "two"
    keys("x");
    EXPECT_EQ(text(), "one\nTWO\nthree\n");
    keys("right right right right");
    EXPECT_EQ(e().display_selection()->head, (DisplayCursor { 2, 0 })); // onto "TWO"
    keys("left");
    EXPECT_EQ(e().display_selection()->head, (DisplayCursor { 1, 3 }));
    keys("shift-right shift-right");
    EXPECT_EQ(e().selected_text_for_copy(), "\nT");
}

TEST_F(EditorInputTest, MouseClicksSelectWordsAndLines)
{
    open("first line\nsecond words here\n");
    auto content = window->find("editor-content");
    ASSERT_TRUE(content);
    float row_height = e().metrics().line_height;
    gui::Point second_row { content->bounds.left() + 3, content->bounds.top() + row_height * 1.5f };
    window->simulate_click_at(second_row);
    window->draw();
    EXPECT_EQ(e().selection(), (Selection { 11, 11 }));
    window->simulate_click_at(second_row, {}, 2);
    window->draw();
    EXPECT_EQ(e().selection(), (Selection { 11, 17 }));
    window->simulate_click_at(second_row, {}, 3);
    window->draw();
    EXPECT_EQ(e().selection(), (Selection { 11, 29 }));

    caret(2);
    gui::Modifiers shift;
    shift.shift = true;
    window->simulate_click_at(second_row, shift);
    EXPECT_EQ(e().selection(), (Selection { 2, 11 }));
}

TEST_F(EditorInputTest, FindStepsThroughMatchesAndFollowsEdits)
{
    open("aaaa\nbab\nab\n");
    caret(5);
    keys("shift-right ctrl-f"); // seeds the query from the selection: "b"
    window->draw();
    EXPECT_TRUE(e().find_panel_open());
    EXPECT_EQ(e().find_query(), "b");
    EXPECT_EQ(e().find_matches().size(), 3u);
    EXPECT_EQ(window->find("editor-find-panel")->text.find("1/3") != std::string::npos, true);

    window->simulate_click("editor-find-next");
    EXPECT_EQ(e().current_find_match(), 1u);
    EXPECT_EQ(e().selection(), (Selection { 7, 8 }));

    // Typing in the find input searches as it goes; matches never overlap.
    e().find_input()->update(
        t.app(), [](kit::InputState& input, gui::Context<kit::InputState>& cx) { input.set_value("", cx); });
    window->draw();
    window->simulate_text("aa");
    window->draw();
    EXPECT_EQ(e().find_matches().size(), 2u);
    EXPECT_EQ(e().find_matches()[1].start_column, 2u);

    // An edit of the document searches again, so no match points past the text.
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>& cx) {
        e.set_selection({ 0, 4 }, cx);
        e.replace_text_in_range(std::nullopt, "", cx);
    });
    EXPECT_TRUE(e().find_matches().empty());
    keys("escape");
    EXPECT_FALSE(e().find_panel_open());
}

TEST(Boundaries, WordStopsAndRanges)
{
    auto text = buffer::TextBuffer::from_text("foo.bar\n    foo x\nlet x_1 = 2");
    using boundaries::CharRange;
    EXPECT_EQ(boundaries::next_word_boundary(text, 0), 3u);
    EXPECT_EQ(boundaries::next_word_boundary(text, 3), 4u);
    EXPECT_EQ(boundaries::next_word_boundary(text, 4), 7u);
    EXPECT_EQ(boundaries::previous_word_boundary(text, 4), 3u);
    EXPECT_EQ(boundaries::previous_word_boundary(text, 3), 0u);
    // An indented line stops at its indentation first.
    EXPECT_EQ(boundaries::previous_word_boundary(text, 15), 12u);
    EXPECT_EQ(boundaries::previous_word_boundary(text, 12), 8u);
    // "foo.bar" is one word segment by the Unicode rules.
    EXPECT_EQ(boundaries::previous_word_boundary(text, 8), 0u);
    EXPECT_EQ(boundaries::word_range_in_text("let x_1 = 2", 5), (CharRange { 4, 7 }));
    EXPECT_EQ(boundaries::word_range_in_text("let x_1 = 2", 3), (CharRange { 3, 3 }));
    EXPECT_EQ(boundaries::word_range_in_text("let x_1 = 2", 8), (CharRange { 8, 9 }));
    auto two_lines = buffer::TextBuffer::from_text("ab\ncd");
    EXPECT_EQ(boundaries::line_range_at_offset(two_lines, 1), (CharRange { 0, 3 }));
    EXPECT_EQ(boundaries::line_range_at_offset(two_lines, 4), (CharRange { 3, 5 }));
    EXPECT_EQ(boundaries::word_range_at_offset(two_lines, 5), (CharRange { 5, 5 }));
}

TEST(Boundaries, WordStepsFollowThePlainUnicodeRulesInEveryScript)
{
    struct Case {
        std::string name, text;
        std::vector<uint64_t> stops;
    };
    const std::vector<Case> cases {
        { "Greek", "καλή μέρα", { 4, 9 } },
        { "Cyrillic", "привет, мир", { 6, 7, 11 } },
        // Without a dictionary every Han character and every Hiragana character is its
        // own word; a Katakana run stays one.
        { "Japanese", "日本語カタカナです", { 1, 2, 3, 7, 8, 9 } },
        // Thai marks stay with their letter; letters are not joined into words.
        { "Thai", "สวัสดี", { 1, 3, 4, 6 } },
        { "apostrophe", "don't stop", { 3, 4, 5, 10 } },
    };
    for (const auto& c : cases) {
        auto text = buffer::TextBuffer::from_text(c.text);
        std::vector<uint64_t> stops;
        for (uint64_t at = 0; at < text.len();) {
            at = boundaries::next_word_boundary(text, at);
            stops.push_back(at);
        }
        EXPECT_EQ(stops, c.stops) << c.name;
    }
}

} // namespace
} // namespace editor
