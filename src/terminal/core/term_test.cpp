#include "terminal/core/term.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace terminal::core;
using terminal::TermMode;

// A terminal fed directly, collecting the events it raises.
struct Fixture {
    std::vector<Event> events;
    Term term;

    explicit Fixture(int columns = 20, int rows = 5, std::size_t scrollback = 100)
        : term(Config { scrollback }, columns, rows, [this](Event e) { events.push_back(std::move(e)); })
    {
    }

    std::string line(int line) const { return term.text_between({ line, 0 }, { line, term.columns() - 1 }); }
    Cell cell(int line, int column) const { return term.grid().cell(line, column); }

    template<typename T> std::vector<T> events_of() const
    {
        std::vector<T> out;
        for (const auto& event : events) {
            if (const auto* e = std::get_if<T>(&event))
                out.push_back(*e);
        }
        return out;
    }
};

TEST(Term, PrintsTextAndFollowsCursorMovement)
{
    Fixture f;
    f.term.feed("hello\r\nworld\x1b[1;3HX\x1b[3;5Hend");
    EXPECT_EQ(f.line(0), "heXlo");
    EXPECT_EQ(f.line(1), "world");
    EXPECT_EQ(f.line(2), "    end");
    EXPECT_EQ(f.term.cursor().point, (GridPoint { 2, 7 }));
    f.term.feed("\x1b[2J\x1b[H");
    EXPECT_EQ(f.line(0), "");
    f.term.feed("\x1b[?25l");
    EXPECT_EQ(f.term.cursor().shape, CursorShape::Hidden);
    f.term.feed("\x1b[?25h\x1b[6 q");
    EXPECT_EQ(f.term.cursor().shape, CursorShape::Beam);
}

TEST(Term, EditingSequencesMoveCellsWithinTheScreen)
{
    struct Case {
        const char* sequence;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "abcdef\x1b[1;3H\x1b[2@", { "ab  cdef", "", "" } }, // insert characters
        { "abcdef\x1b[1;2H\x1b[2P", { "adef", "", "" } }, // delete characters
        { "1\r\n2\r\n3\x1b[2;1H\x1b[L", { "1", "", "2" } }, // insert line
        { "1\r\n2\r\n3\x1b[1;1H\x1b[M", { "2", "3", "" } }, // delete line
        { "1\r\n2\r\n3\x1b[2;3r\x1b[3;1H\n", { "1", "3", "" } }, // scroll inside a region, keeping line 1
        { "abc\x1b[1;2H\x1b[K", { "a", "", "" } }, // erase to end of line
    };
    for (const auto& c : cases) {
        Fixture f(10, 3);
        f.term.feed(c.sequence);
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(f.line(line), c.lines[std::size_t(line)]) << c.sequence << " line " << line;
    }

    // Lines leaving a region below the top of the screen are gone, not history.
    Fixture f(10, 3);
    f.term.feed("1\r\n2\r\n3\x1b[2;3r\x1b[3;1H\n\n\n");
    EXPECT_EQ(f.term.history_size(), 0);
}

TEST(Term, KeepsColoursAndAttributesPerCell)
{
    Fixture f;
    f.term.feed("\x1b[31ma\x1b[1;38;5;200mb\x1b[0;48;2;1;2;3mc\x1b[0;2;4md\x1b[0;7;9me\x1b[0;4:3;58;5;20mf\x1b[0mg");
    EXPECT_EQ(f.cell(0, 0).foreground, CellColor(NamedColor::Red));
    EXPECT_EQ(f.cell(0, 1).foreground, CellColor(IndexedColor { 200 }));
    EXPECT_TRUE(has_flag(f.cell(0, 1).flags, CellFlag::Bold));
    EXPECT_EQ(f.cell(0, 2).background, CellColor(Rgb { 1, 2, 3 }));
    EXPECT_EQ(f.cell(0, 2).foreground, CellColor(NamedColor::Foreground));
    EXPECT_TRUE(has_flag(f.cell(0, 3).flags, CellFlag::Dim));
    EXPECT_TRUE(has_flag(f.cell(0, 3).flags, CellFlag::Underline));
    EXPECT_TRUE(has_flag(f.cell(0, 4).flags, CellFlag::Inverse));
    EXPECT_TRUE(has_flag(f.cell(0, 4).flags, CellFlag::Strikeout));
    EXPECT_TRUE(has_flag(f.cell(0, 5).flags, CellFlag::Undercurl));
    ASSERT_TRUE(f.cell(0, 5).extra);
    EXPECT_EQ(f.cell(0, 5).extra->underline_color, CellColor(IndexedColor { 20 }));
    EXPECT_EQ(f.cell(0, 6).flags, 0);
    EXPECT_FALSE(f.cell(0, 6).extra);
    // 38;5;2 is a colour, not "dim".
    f.term.feed("\r\n\x1b[38;5;2mh");
    EXPECT_FALSE(has_flag(f.cell(1, 0).flags, CellFlag::Dim));
    EXPECT_EQ(f.cell(1, 0).foreground, CellColor(NamedColor::Green));
}

TEST(Term, ScrolledOffLinesEnterHistoryUpToTheLimit)
{
    Fixture f(10, 3, 4);
    for (int i = 0; i < 10; ++i)
        f.term.feed("line" + std::to_string(i) + "\r\n");
    // Screen: line8, line9, empty; history keeps the 4 newest of line0..line7.
    EXPECT_EQ(f.line(0), "line8");
    EXPECT_EQ(f.term.history_size(), 4);
    EXPECT_EQ(f.line(-1), "line7");
    EXPECT_EQ(f.line(-4), "line4");

    f.term.scroll_display(2);
    EXPECT_EQ(f.term.display_offset(), 2);
    f.term.scroll_display(100);
    EXPECT_EQ(f.term.display_offset(), 4);
    f.term.scroll_display(-100);
    EXPECT_EQ(f.term.display_offset(), 0);

    // Growing the screen brings the newest history lines back, in order.
    f.term.resize(10, 5);
    EXPECT_EQ(f.line(0), "line6");
    EXPECT_EQ(f.line(3), "line9");
    EXPECT_EQ(f.term.history_size(), 2);
    EXPECT_EQ(f.line(-1), "line5");
    f.term.feed("\r\n\r\n\r\n");
    EXPECT_EQ(f.line(-1), "line8");
    EXPECT_EQ(f.line(-4), "line5");

    // While scrolled back, new output keeps the viewed lines in place.
    f.term.scroll_display(1);
    f.term.feed("x\r\ny\r\n");
    EXPECT_EQ(f.term.display_offset(), 1);
}

TEST(Term, AlternateScreenKeepsTheLiveScreenAndHistory)
{
    Fixture f(10, 3);
    f.term.feed("a\r\nb\r\nc\r\nd");
    ASSERT_EQ(f.term.history_size(), 1);
    f.term.feed("\x1b[?1049h\x1b[Hfull\r\n\r\n\r\nscreen");
    EXPECT_TRUE(has_any(f.term.mode(), TermMode::AltScreen));
    EXPECT_EQ(f.term.history_size(), 0);
    EXPECT_EQ(f.line(2), "screen");
    f.term.feed("\x1b[?1049l");
    EXPECT_FALSE(has_any(f.term.mode(), TermMode::AltScreen));
    EXPECT_EQ(f.line(0), "b");
    EXPECT_EQ(f.line(2), "d");
    EXPECT_EQ(f.term.history_size(), 1);
}

TEST(Term, TracksModesTheInputEncodersRead)
{
    Fixture f;
    EXPECT_EQ(f.term.mode(), TermMode::Default);
    struct Case {
        const char* sequence;
        TermMode expected;
    };
    const Case cases[] = {
        { "\x1b[?1h", TermMode::AppCursor | TermMode::AlternateScroll },
        { "\x1b[?1l\x1b[?2004h", TermMode::BracketedPaste | TermMode::AlternateScroll },
        { "\x1b[?2004l\x1b[?1007l\x1b[?1000;1006h", TermMode::MouseReportClick | TermMode::SgrMouse },
        { "\x1b[?1003h", TermMode::MouseMotion | TermMode::SgrMouse },
        { "\x1b[?1003l\x1b[?1006l\x1b[?1005h", TermMode::Utf8Mouse },
        { "\x1b[?2004h\x1b"
          "c",
            TermMode::Default },
    };
    for (const auto& c : cases) {
        f.term.feed(c.sequence);
        EXPECT_EQ(f.term.mode(), c.expected) << c.sequence + 1;
    }
}

TEST(Term, RaisesTitleClipboardAndReplyEvents)
{
    Fixture f;
    f.term.feed("\x1b]2;build\x07\x1b]0;\x1b\\");
    f.term.feed("\x1b]52;c;aGVsbG8=\x07\x1b]52;p;d29ybGQ=\x07");
    f.term.feed("\x1b]52;c;?\x07"); // a read request is refused
    f.term.feed("\x1b[c\x1b[14t");

    const auto titles = f.events_of<TitleEvent>();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].title, "build");
    EXPECT_EQ(f.events_of<ResetTitleEvent>().size(), 1u);

    const auto stores = f.events_of<ClipboardStoreEvent>();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].text, "hello");
    EXPECT_EQ(stores[0].kind, ClipboardKind::Clipboard);
    EXPECT_EQ(stores[1].text, "world");
    EXPECT_EQ(stores[1].kind, ClipboardKind::Selection);

    const auto writes = f.events_of<PtyWriteEvent>();
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes[0].text.starts_with("\x1b[?")) << "device attributes reply";
    for (const auto& write : writes)
        EXPECT_EQ(write.text.find("52;"), std::string::npos) << "no clipboard contents in any reply";

    const auto size_requests = f.events_of<TextAreaSizeRequestEvent>();
    ASSERT_EQ(size_requests.size(), 1u);
    EXPECT_EQ(size_requests[0].format(WindowSize { 5, 20, 8, 16 }), "\x1b[4;80;160t");
}

TEST(Term, HyperlinksAttachToTheCellsWrittenWhileOpen)
{
    Fixture f;
    const std::string long_uri = "https://example.com/" + std::string(300, 'a');
    f.term.feed("a\x1b]8;id=1;" + long_uri + "\x1b\\link\x1b]8;;\x1b\\b");
    EXPECT_FALSE(f.cell(0, 0).extra);
    ASSERT_TRUE(f.cell(0, 1).extra && f.cell(0, 1).extra->hyperlink);
    EXPECT_EQ(*f.cell(0, 1).extra->hyperlink, long_uri);
    EXPECT_EQ(f.cell(0, 4).extra->hyperlink, f.cell(0, 1).extra->hyperlink) << "one shared copy";
    EXPECT_FALSE(f.cell(0, 5).extra);
    EXPECT_EQ(f.line(0), "alinkb");

    // Thousands of links that no cell keeps any more do not pile up, and the ones in use stay.
    for (int i = 0; i < 10000; ++i)
        f.term.feed("\x1b[2;1H\x1b]8;;https://example.com/" + std::to_string(i) + "\x07L\x1b]8;;\x07");
    EXPECT_EQ(*f.cell(1, 0).extra->hyperlink, "https://example.com/9999");
    EXPECT_EQ(*f.cell(0, 1).extra->hyperlink, long_uri);
}

TEST(Term, ColourSequencesFillTheOverrideTable)
{
    Fixture f;
    f.term.feed("\x1b]4;1;rgb:ff/80/00;200;#102030\x07\x1b]11;rgb:ffff/0/0\x07\x1b]10;?\x07");
    EXPECT_EQ(f.term.colors()[1], (Rgb { 255, 128, 0 }));
    EXPECT_EQ(f.term.colors()[200], (Rgb { 0x10, 0x20, 0x30 }));
    EXPECT_EQ(f.term.colors()[257], (Rgb { 255, 0, 0 }));
    EXPECT_FALSE(f.term.colors()[256]);
    f.term.feed("\x1b]104;1\x07\x1b]111\x07");
    EXPECT_FALSE(f.term.colors()[1]);
    EXPECT_TRUE(f.term.colors()[200]);
    EXPECT_FALSE(f.term.colors()[257]);
}

TEST(Term, SequencesSplitAcrossReadsAreUnderstood)
{
    const std::string output = "\x1b]2;split title\x1b\\\x1b[31mred\x1b]8;;http://x\x07L\x1b]8;;\x07\x1b[?2004h";
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        Fixture f;
        f.term.feed(output.substr(0, cut));
        f.term.feed(output.substr(cut));
        const auto titles = f.events_of<TitleEvent>();
        ASSERT_EQ(titles.size(), 1u) << cut;
        EXPECT_EQ(titles[0].title, "split title");
        EXPECT_EQ(f.line(0), "redL") << cut;
        EXPECT_EQ(f.cell(0, 0).foreground, CellColor(NamedColor::Red)) << cut;
        ASSERT_TRUE(f.cell(0, 3).extra) << cut;
        EXPECT_EQ(*f.cell(0, 3).extra->hyperlink, "http://x");
        EXPECT_TRUE(has_any(f.term.mode(), TermMode::BracketedPaste)) << cut;
    }
}

TEST(Term, WideCharactersAndSoftWrapsReadBackAsText)
{
    Fixture f(6, 4);
    f.term.feed("ab\xe4\xb8\xad"
                "cdefgh\r\nnext"); // "ab中cdefgh" wraps after 6 columns
    EXPECT_TRUE(has_flag(f.cell(0, 2).flags, CellFlag::WideChar));
    EXPECT_TRUE(has_flag(f.cell(0, 3).flags, CellFlag::WideCharSpacer));
    EXPECT_TRUE(has_flag(f.cell(0, 5).flags, CellFlag::WrapLine));
    EXPECT_EQ(f.term.text_between({ 0, 0 }, { 2, 5 }),
        "ab\xe4\xb8\xad"
        "cdefgh\nnext");
    EXPECT_EQ(f.term.text_between({ 1, 1 }, { 0, 2 }),
        "\xe4\xb8\xad"
        "cdef")
        << "points in either order";
}

TEST(Term, SelectionRangesGrowByWordsAndLines)
{
    Fixture f(10, 4);
    f.term.feed("foo bar.baz\r\n(qux)");
    // "foo bar.ba" / "z" wraps; "(qux)" on line 2.
    struct Case {
        SelectionKind kind;
        GridPoint anchor;
        GridPoint head;
        GridRange expected;
    };
    const Case cases[] = {
        { SelectionKind::Semantic, { 0, 1 }, { 0, 1 }, { { 0, 0 }, { 0, 2 } } },
        { SelectionKind::Semantic, { 0, 5 }, { 0, 5 }, { { 0, 4 }, { 1, 0 } } },
        { SelectionKind::Semantic, { 0, 3 }, { 0, 3 }, { { 0, 3 }, { 0, 3 } } },
        { SelectionKind::Semantic, { 2, 2 }, { 0, 1 }, { { 0, 0 }, { 2, 3 } } },
        { SelectionKind::Lines, { 1, 0 }, { 1, 0 }, { { 0, 0 }, { 1, 9 } } },
        { SelectionKind::Lines, { 2, 3 }, { 2, 1 }, { { 2, 0 }, { 2, 9 } } },
        { SelectionKind::Simple, { 2, 3 }, { 0, 1 }, { { 0, 1 }, { 2, 3 } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.term.selection_range(c.kind, c.anchor, c.head), c.expected)
            << int(c.kind) << " " << c.anchor.line << "," << c.anchor.column;
    }
}

TEST(Term, ResizeKeepsTheCursorLineOnScreen)
{
    Fixture f(10, 5);
    f.term.feed("1\r\n2\r\n3\r\n4\r\n5");
    f.term.resize(10, 3);
    EXPECT_EQ(f.line(0), "3");
    EXPECT_EQ(f.line(2), "5");
    EXPECT_EQ(f.term.cursor().point, (GridPoint { 2, 1 }));
    EXPECT_EQ(f.term.history_size(), 2);
    f.term.resize(4, 5);
    EXPECT_EQ(f.line(0), "1");
    EXPECT_EQ(f.line(4), "5");
    EXPECT_EQ(f.term.history_size(), 0);
    EXPECT_EQ(f.term.cursor().point, (GridPoint { 4, 1 }));
    f.term.feed("\r\nabcdef");
    EXPECT_EQ(f.term.columns(), 4);
    EXPECT_EQ(f.line(3), "abcd");
}

} // namespace
