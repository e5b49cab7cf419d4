/*
 * Drives a terminal with raw program output, then checks the screen, cursor, history, modes and
 * raised events it leaves. Fixture joins a Term to a list its callback fills, so a test feeds
 * bytes and at once reads back text, cells or events, with negative line numbers reaching into the
 * history. State carries over from one feed to the next on the same terminal, so the order of
 * feeds within a test matters. Inputs that also need resizes or read boundaries go through replay,
 * which acts on markers embedded in the bytes. Another group runs one input through two terminals,
 * with and without direct_text, and expects first_difference to find nothing. The last test covers
 * how LockedTerm adapts the size of its parse steps to their cost.
 */
#include "norla_source_dir.h"
#include "terminal/core/replay.h"
#include "terminal/core/term.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace terminal::core;
using terminal::TermMode;

// A terminal fed directly, collecting the events it raises.
struct Fixture {
    // Declared before term because members are built in order and destroyed in reverse: the
    // callback given to term writes here, so this list has to exist for as long as term does.
    std::vector<Event> events;
    Term term;

    // From config just hyperlink_bytes is passed on; the scrollback argument replaces its
    // scrollback_lines, and other fields keep their defaults. The callback captures this, so a
    // Fixture has to stay where it was built: a copied or moved one would still report into the
    // old object.
    explicit Fixture(int columns = 20, int rows = 5, std::size_t scrollback = 100, Config config = {})
        : term(Config { scrollback, config.hyperlink_bytes }, columns, rows,
            [this](Event e) { events.push_back(std::move(e)); })
    {
    }

    // Text of one whole row, without the blanks that pad it to the screen's width: "hello" on 20
    // columns reads back as five characters, an erased row as an empty string. Line -1 is the
    // newest history row.
    std::string line(int line) const { return term.text_between({ line, 0 }, { line, term.columns() - 1 }); }
    Cell cell(int line, int column) const { return term.grid().cell(line, column); }

    // Picks out the events of one type in the order they were raised. They are copied, so the
    // result does not grow or move when later output raises more.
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
    // Sequence positions count from 1 and grid positions from 0: 1;3H is cell (0, 2), so X
    // replaces the first l of hello. 3;5H is cell (2, 4), where end fills columns 4 to 6 and
    // leaves the cursor at 7.
    f.term.feed("hello\r\nworld\x1b[1;3HX\x1b[3;5Hend");
    EXPECT_EQ(f.line(0), "heXlo");
    EXPECT_EQ(f.line(1), "world");
    EXPECT_EQ(f.line(2), "    end");
    EXPECT_EQ(f.term.cursor().point, (GridPoint { 2, 7 }));
    f.term.feed("\x1b[2J\x1b[H");
    EXPECT_EQ(f.line(0), "");
    // Visibility and shape are read through one field: a hidden cursor reports Hidden in place of
    // its shape, so the next step shows it again as well as choosing the beam.
    f.term.feed("\x1b[?25l");
    EXPECT_EQ(f.term.cursor().shape, CursorShape::Hidden);
    f.term.feed("\x1b[?25h\x1b[6 q");
    EXPECT_EQ(f.term.cursor().shape, CursorShape::Beam);
}

TEST(Term, EditingSequencesMoveCellsWithinTheScreen)
{
    // lines holds one entry per row of the 10 by 3 screen. The loop indexes it from 0 to 2
    // unchecked, so a case must list all three, blank rows included.
    struct Case {
        const char* sequence;
        std::vector<std::string> lines;
    };
    // In the region case, rows 2 to 3 scroll and the cursor sits on row 3, the bottom margin. The
    // line feed therefore pushes "2" out and moves "3" up into its place, while "1" above the
    // region stays.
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
    // Attributes carry over from letter to letter until a 0 clears them, which is why c is also
    // checked for the default foreground after the indexed colour of b. The colon in 4:3 makes the
    // 3 a style of underline; written with a semicolon it would be a separate attribute, italic.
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
    // An ASSERT, because the next line dereferences extra: the test has to stop here when it is
    // absent.
    ASSERT_TRUE(f.cell(0, 5).extra);
    EXPECT_EQ(f.cell(0, 5).extra->underline_color, CellColor(IndexedColor { 20 }));
    EXPECT_EQ(f.cell(0, 6).flags, 0);
    // extra is present just where a cell needs it, here for an underline colour. After the reset a
    // plain cell must carry none.
    EXPECT_FALSE(f.cell(0, 6).extra);
    // 38;5;2 is a colour, not "dim".
    f.term.feed("\r\n\x1b[38;5;2mh");
    EXPECT_FALSE(has_flag(f.cell(1, 0).flags, CellFlag::Dim));
    // Palette index 2 compares equal to the named green, whereas index 200 above stays an
    // IndexedColor. Expectations for low indices have to use the name.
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
    // Scrolling is relative and clamped at both ends: 2 + 100 stops at the 4 lines of history, and
    // 4 - 100 stops at 0, the live screen.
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
    // The cursor is already on the last row, so each of the three line breaks scrolls one line
    // off: line6, line7 and line8. With line4 and line5 that makes five, one over the limit of 4,
    // and line4 is dropped.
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
    // Three line breaks on three rows scroll the alternate screen once, pushing "full" out. That
    // row must not enter any history: the size reads 0 here and is back at 1, just "a", after
    // leaving.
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
    // The cases run on one terminal with no reset between them, so each expected value includes
    // what earlier cases left on, and reordering them breaks the test. AlternateScroll shows up
    // without being set because it is on from the start, until ?1007l clears it. Mouse tracking
    // modes replace one another: ?1003h leaves MouseMotion and no MouseReportClick.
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
        // The + 1 skips the escape byte at the front, so that a failure message does not send a
        // live sequence to the console that prints it.
        EXPECT_EQ(f.term.mode(), c.expected) << c.sequence + 1;
    }
}

TEST(Term, RaisesTitleClipboardAndReplyEvents)
{
    Fixture f;
    // The first title ends with BEL, the second with ESC backslash, and both endings must work. An
    // empty title raises a ResetTitleEvent instead of a TitleEvent with no text, hence one event
    // of each type.
    f.term.feed("\x1b]2;build\x07\x1b]0;\x1b\\");
    // The letter after 52 picks the target, c for Clipboard and p for Selection. The base64
    // payload reaches the event already decoded.
    f.term.feed("\x1b]52;c;aGVsbG8=\x07\x1b]52;p;d29ybGQ=\x07");
    f.term.feed("\x1b]52;c;?\x07"); // a read request is refused
    // The two requests take different routes: device attributes are answered with a PtyWriteEvent,
    // while 14t asks for the text area in pixels and raises an event whose format function turns a
    // WindowSize into the reply.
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
    // The reply gives height before width, in pixels: 5 rows of 16 make 80, and 20 columns of 8
    // make 160.
    EXPECT_EQ(size_requests[0].format(WindowSize { 5, 20, 8, 16 }), "\x1b[4;80;160t");
}

TEST(Term, HyperlinksAttachToTheCellsWrittenWhileOpen)
{
    Fixture f;
    const std::string long_uri = "https://example.com/" + std::string(300, 'a');
    // The letter a lands in column 0 before the link opens, link fills columns 1 to 4, and b lands
    // in column 5 after the empty address closes it. Columns 0 and 5 are the edges that must stay
    // without extra.
    f.term.feed("a\x1b]8;id=1;" + long_uri + "\x1b\\link\x1b]8;;\x1b\\b");
    EXPECT_FALSE(f.cell(0, 0).extra);
    ASSERT_TRUE(f.cell(0, 1).extra && f.cell(0, 1).extra->hyperlink);
    EXPECT_EQ(*f.cell(0, 1).extra->hyperlink, long_uri);
    // Compares the two pointers, not the text behind them, so equal copies of the address would
    // fail here.
    EXPECT_EQ(f.cell(0, 4).extra->hyperlink, f.cell(0, 1).extra->hyperlink) << "one shared copy";
    EXPECT_FALSE(f.cell(0, 5).extra);
    EXPECT_EQ(f.line(0), "alinkb");

    // Thousands of links that no cell keeps any more do not pile up, and the ones in use stay.
    for (int i = 0; i < 10000; ++i)
        f.term.feed("\x1b[2;1H\x1b]8;;https://example.com/" + std::to_string(i) + "\x07L\x1b]8;;\x07");
    // Each round moves back to row 2, column 1 and overwrites the same cell, so of the 10000 links
    // just the last is still held there.
    EXPECT_EQ(*f.cell(1, 0).extra->hyperlink, "https://example.com/9999");
    EXPECT_EQ(*f.cell(0, 1).extra->hyperlink, long_uri);
}

TEST(Term, ColourSequencesFillTheOverrideTable)
{
    Fixture f;
    // One sequence 4 can set several colours as index and value pairs. Components may have
    // different digit counts and are scaled to a byte: ffff becomes 255, just as ff does. Code 11
    // fills slot 257, the background; code 10 with a question mark only asks for the foreground,
    // so slot 256 stays empty.
    f.term.feed("\x1b]4;1;rgb:ff/80/00;200;#102030\x07\x1b]11;rgb:ffff/0/0\x07\x1b]10;?\x07");
    EXPECT_EQ(f.term.colors()[1], (Rgb { 255, 128, 0 }));
    EXPECT_EQ(f.term.colors()[200], (Rgb { 0x10, 0x20, 0x30 }));
    EXPECT_EQ(f.term.colors()[257], (Rgb { 255, 0, 0 }));
    EXPECT_FALSE(f.term.colors()[256]);
    // 104 with an index clears that one override and leaves 200 alone; 111 clears the background
    // slot.
    f.term.feed("\x1b]104;1\x07\x1b]111\x07");
    EXPECT_FALSE(f.term.colors()[1]);
    EXPECT_TRUE(f.term.colors()[200]);
    EXPECT_FALSE(f.term.colors()[257]);
}

TEST(Term, SequencesSplitAcrossReadsAreUnderstood)
{
    // Characters of two, three and four bytes after ASCII, too.
    const std::string output = "\x1b]2;split title\x1b\\\x1b[31mred\x1b]8;;http://x\x07L\x1b]8;;\x07"
                               "\x1b[0m a\xc3\xa9\xe4\xbd\xa0\xf0\x9f\x99\x82"
                               "b\x1b[?2004h";
    // Tries each cut that leaves bytes on both sides, so a break falls inside each escape
    // sequence, string terminator and multi-byte character. A fresh terminal per cut keeps an
    // earlier parse from hiding a loss.
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        Fixture f;
        f.term.feed(output.substr(0, cut));
        f.term.feed(output.substr(cut));
        const auto titles = f.events_of<TitleEvent>();
        ASSERT_EQ(titles.size(), 1u) << cut;
        EXPECT_EQ(titles[0].title, "split title");
        EXPECT_EQ(f.line(0),
            "redL a\xc3\xa9\xe4\xbd\xa0\xf0\x9f\x99\x82"
            "b")
            << cut;
        EXPECT_EQ(f.cell(0, 0).foreground, CellColor(NamedColor::Red)) << cut;
        ASSERT_TRUE(f.cell(0, 3).extra) << cut;
        EXPECT_EQ(*f.cell(0, 3).extra->hyperlink, "http://x");
        EXPECT_TRUE(has_any(f.term.mode(), TermMode::BracketedPaste)) << cut;
    }
}

TEST(Term, WideCharactersAndSoftWrapsReadBackAsText)
{
    // On 6 columns a and b take one cell each, the wide character columns 2 and 3, c and d the
    // last two, and efgh goes to row 1. WrapLine on the last cell records that the row continues,
    // which is how text_between knows to join the two rows without a line break.
    Fixture f(6, 4);
    f.term.feed("ab\xe4\xb8\xad"
                "cdefgh\r\nnext"); // "ab中cdefgh" wraps after 6 columns
    EXPECT_TRUE(has_flag(f.cell(0, 2).flags, CellFlag::WideChar));
    EXPECT_TRUE(has_flag(f.cell(0, 3).flags, CellFlag::WideCharSpacer));
    EXPECT_TRUE(has_flag(f.cell(0, 5).flags, CellFlag::WrapLine));
    EXPECT_EQ(f.term.text_between({ 0, 0 }, { 2, 5 }),
        "ab\xe4\xb8\xad"
        "cdefgh\nnext");
    // The points are put in order first, so this reads from (0, 2) to (1, 1), both ends included:
    // the wide character once, without its spacer, then cd and ef.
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
        // Both ends are inclusive: the word foo in columns 0 to 2 is { 0, 0 } to { 0, 2 }.
        GridRange expected;
    };
    // Semantic grows each end over its own word and follows a soft wrap: from column 5 it takes
    // bar.baz, columns 4 to 9 and the z on row 1, as the dot does not separate words but blanks
    // and brackets do. On a blank it keeps that one cell. Lines takes whole rows, including the
    // rows a wrapped line spans, and Simple just puts the points in order.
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

TEST(Term, ExtendedColourFormsSetTheRightColour)
{
    struct Case {
        const char* sequence;
        CellColor foreground;
        // nullopt means that the cell has no underline colour of its own.
        std::optional<CellColor> underline;
    };
    // The colon form is accepted with and without the empty field after the 2. A colour must also
    // consume exactly its own parameters: in 58;5;3;38;2;4;5;6 the 3 ends the underline colour and
    // 38 starts a new one. In the case with 300 the component does not fit a byte, so that colour
    // is skipped and the earlier red stays.
    const Case cases[] = {
        { "\x1b[38:2::10:20:30m", Rgb { 10, 20, 30 }, std::nullopt },
        { "\x1b[38:2:10:20:30m", Rgb { 10, 20, 30 }, std::nullopt },
        { "\x1b[38:5:200m", IndexedColor { 200 }, std::nullopt },
        { "\x1b[31;58;2;255;0;0m", NamedColor::Red, Rgb { 255, 0, 0 } },
        { "\x1b[58:2::1:2:3;32m", NamedColor::Green, Rgb { 1, 2, 3 } },
        { "\x1b[58;5;3;38;2;4;5;6m", Rgb { 4, 5, 6 }, NamedColor::Yellow },
        { "\x1b[31;38;2;300;0;0m", NamedColor::Red, std::nullopt }, // out of range: ignored
        // Longer than the parser's parameter list, and still applied in full.
        { "\x1b[1;3;4;7;9;38:2::1:1:1;48:2::2:2:2;58:2::3:3:3;38;2;9;9;9m", Rgb { 9, 9, 9 }, Rgb { 3, 3, 3 } },
    };
    for (const auto& c : cases) {
        Fixture f;
        f.term.feed(std::string(c.sequence) + "x");
        const Cell cell = f.cell(0, 0);
        EXPECT_EQ(cell.foreground, c.foreground) << c.sequence + 1;
        EXPECT_EQ(cell.extra ? cell.extra->underline_color : std::nullopt, c.underline) << c.sequence + 1;
    }

    Fixture f;
    // No reset stands between x, y and z, so the later underline styles apply on top of the
    // earlier one. They exclude each other: 4:4 has to clear the plain underline, and 21 the
    // dotted one.
    f.term.feed("\x1b[1;3;4;7;9;38:2::1:1:1;48:2::2:2:2;58:2::3:3:3mx\x1b[4:4my\x1b[21mz");
    EXPECT_EQ(f.cell(0, 0).background, CellColor(Rgb { 2, 2, 2 }));
    for (const auto flag :
        { CellFlag::Bold, CellFlag::Italic, CellFlag::Underline, CellFlag::Inverse, CellFlag::Strikeout })
        EXPECT_TRUE(has_flag(f.cell(0, 0).flags, flag)) << int(flag);
    EXPECT_TRUE(has_flag(f.cell(0, 1).flags, CellFlag::DottedUnderline));
    EXPECT_FALSE(has_flag(f.cell(0, 1).flags, CellFlag::Underline));
    EXPECT_TRUE(has_flag(f.cell(0, 2).flags, CellFlag::DoubleUnderline));
    EXPECT_FALSE(has_flag(f.cell(0, 2).flags, CellFlag::DottedUnderline));
}

TEST(Term, ResizeRewrapsWrappedLinesAndKeepsHistory)
{
    Fixture f(10, 4, 100);
    f.term.feed("first\r\nabcdefghijklmno\r\nshort\r\n\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"
                "\xe4\xb8\xad\r\n$ ");
    // Reads from the oldest history row to the last cell of the screen, whatever the current size.
    // Blanks at the end of a row are not returned, so the prompt, typed as a dollar sign and a
    // space, is expected as the sign alone.
    auto all_text = [&] {
        return f.term.text_between({ -f.term.history_size(), 0 }, { f.term.screen_lines() - 1, f.term.columns() - 1 });
    };
    const std::string expected = "first\nabcdefghijklmno\nshort\n\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"
                                 "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\n$";
    EXPECT_EQ(all_text(), expected);
    struct Step {
        int columns;
        int rows;
        int lines; // history + screen rows holding text
    };
    // The third number counts rows after wrapping. At 5 columns: first 1, the 15 letters 3, short
    // 1, the six wide characters 3 and the prompt 1, which makes 9. A row of 5 holds two wide
    // characters and leaves a cell spare, since one is never split across rows.
    for (const Step step : { Step { 20, 4, 5 }, Step { 5, 3, 9 }, Step { 7, 6, 8 }, Step { 10, 4, 7 } }) {
        f.term.resize(step.columns, step.rows);
        SCOPED_TRACE(step.columns);
        EXPECT_EQ(all_text(), expected) << "no line is lost or broken";
        // The prompt is the last text, so history rows plus rows down to the cursor is the number
        // of rows in use.
        EXPECT_EQ(f.term.history_size() + f.term.cursor().point.line + 1, step.lines);
        EXPECT_EQ(f.term.cursor().point.column, 2) << "the cursor stays after the prompt";
        EXPECT_EQ(f.line(f.term.cursor().point.line), "$");
    }
    // Typing goes on at the prompt.
    f.term.feed("ls");
    EXPECT_EQ(f.line(f.term.cursor().point.line), "$ ls");
}

// A width change wraps only what the screen needs at once; the rest of the history is
// wrapped by `continue_reflow`, newest first, and only then shown. Whatever happens
// meanwhile (more width changes, more output), what is shown is always the end of the
// text, at the current width, and once the work is done the whole text is back.
TEST(Term, DeferredHistoryRewrapKeepsTheText)
{
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Each line has 0 to 49 characters, about one in six of them two columns wide. This gives
    // empty lines, lines that fit and lines that wrap at the tested widths, some with a wide
    // character at the edge.
    auto random_lines = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            const int length = int(random() % 50);
            for (int c = 0; c < length; ++c)
                out += random() % 6 == 0 ? std::string("\xe4\xb8\xad") : std::string(1, char('a' + random() % 26));
            out += "\r\n";
        }
        return out;
    };
    auto all_text = [](const Term& term) {
        return term.text_between({ -term.history_size(), 0 }, { term.screen_lines() - 1, term.columns() - 1 });
    };
    auto finish = [](Term& term) {
        // The round limit turns a rewrap that makes no progress into a failed check instead of a
        // test that hangs.
        for (int guard = 0; term.reflow_pending() && guard < 100'000; ++guard)
            term.continue_reflow(64);
        EXPECT_FALSE(term.reflow_pending());
    };
    // Every row shown holds at most the screen's width, and is the end of `text`.
    auto shows_the_end_of = [&](const Term& term, const std::string& text) {
        const std::string shown = all_text(term);
        EXPECT_TRUE(text.ends_with(shown)) << shown.size() << " of " << text.size();
        // Column columns() is one past the last one shown. A row still laid out for a wider screen
        // would have a character there.
        for (int line = -term.history_size(); line < term.screen_lines(); ++line)
            EXPECT_EQ(term.grid().cell(line, term.columns()).character, U' ') << "a row wider than the screen";
    };
    struct Step {
        int columns;
        int rows;
        std::size_t budget; // cells wrapped anew before the next step
        int new_lines; // output printed before the next step
    };
    // Several steps change the width while the previous rewrap is unfinished. The fourth changes
    // just the height and expects nothing pending, which holds because the third prints new lines
    // and so runs finish first; keep that in mind when reordering.
    const Step steps[]
        = { { 13, 5, 0, 0 }, { 31, 7, 40, 0 }, { 8, 4, 0, 30 }, { 8, 9, 200, 5 }, { 47, 3, 0, 0 }, { 20, 5, 0, 0 } };

    {
        SCOPED_TRACE("a history that keeps every line");
        Fixture f(20, 5, 5000);
        f.term.feed(random_lines(3000)); // more than a resize wraps at once
        std::string expected = all_text(f.term);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.columns);
            // Has to be taken before resize, which changes columns().
            const bool width_changes = step.columns != f.term.columns();
            f.term.resize(step.columns, step.rows);
            EXPECT_EQ(f.term.reflow_pending(), width_changes);
            shows_the_end_of(f.term, expected);
            if (step.budget > 0)
                f.term.continue_reflow(step.budget);
            shows_the_end_of(f.term, expected);
            if (step.new_lines > 0) {
                f.term.feed(random_lines(step.new_lines));
                // The new text: what was there with the new lines after it.
                finish(f.term);
                expected = all_text(f.term);
            }
        }
        finish(f.term);
        EXPECT_EQ(all_text(f.term), expected);
    }
    {
        SCOPED_TRACE("a short history limit");
        constexpr std::size_t limit = 2000;
        Fixture f(20, 5, limit);
        const std::string printed = random_lines(3000);
        f.term.feed(printed);
        // What was printed, without carriage returns, because text_between separates lines with a
        // line feed alone.
        std::string flat;
        for (char c : printed)
            if (c != '\r')
                flat += c;
        // new_lines is not used in this block, so flat remains the complete printed text. Lines
        // beyond the limit may be gone from the front, and for that reason just the end is
        // compared, even after finish.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.columns);
            f.term.resize(step.columns, step.rows);
            if (step.budget > 0)
                f.term.continue_reflow(step.budget);
            EXPECT_LE(std::size_t(f.term.history_size()), limit);
            shows_the_end_of(f.term, flat);
        }
        finish(f.term);
        EXPECT_LE(std::size_t(f.term.history_size()), limit);
        shows_the_end_of(f.term, flat);
    }
}

// Output any program can print (a `cat` of a crafted file) that once corrupted memory,
// froze the terminal or kept memory without bound. Each case must end, and leave a screen
// that still works.
TEST(Term, HostileOutputLeavesAWorkingScreen)
{
    struct Case {
        const char* name;
        std::string input; // replayed, with owner actions marked as the corpus marks them
        std::function<void(Fixture&)> check;
    };
    // The bytes after the marker's R are the new columns and rows: 0x50 is 80 and 0x0a is 10. The
    // marker begins with 0xff 0xfe, bytes that never occur in valid UTF-8 text.
    const std::string resize_to_80x10 = "\xff\xfeR\x50\x0a";
    std::string forty_parameters = "1";
    for (int i = 2; i <= 40; ++i)
        forty_parameters += ";" + std::to_string(i);
    // The expected text often shows whether a sequence was dropped or applied. In the first case
    // with too many parameters, a cursor move to 1;2 would leave a blank before ok, so reading
    // exactly "ok" means that the whole sequence was ignored.
    const Case cases[] = {
        { "insert mode, invalid byte then C1 control at the last column", "\x1b[4h\x1b[1;80H\307\302\222\244\r\nok",
            [](Fixture& f) {
                // Which character stands for the broken input is left open; the last column just
                // must not be blank, and the next line must still print normally.
                EXPECT_NE(f.cell(0, 79).character, U' ');
                EXPECT_EQ(f.line(1), "ok");
            } },
        { "too many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;305419896Hok",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "ok"); } },
        { "too many parameters after a control inside the escape", "\x1b\n[" + forty_parameters + "mB",
            [](Fixture& f) { EXPECT_EQ(f.line(1), "B"); } },
        { "too many parameters after an escape with intermediates", "\x1b [?" + forty_parameters + "hA",
            [](Fixture& f) { EXPECT_EQ(f.line(0).substr(0, 7), "?1;2;3;"); } },
        { "repeat of a combining mark at column 0", "\n\314\201\x1b[b\x1b[5bz",
            [](Fixture& f) { EXPECT_EQ(f.line(1), "z") << "a mark of no width is not repeated"; } },
        { "repeat before any character", "\x1b[b\x1b[999bq", [](Fixture& f) { EXPECT_EQ(f.line(0), "q"); } },
        { "repeat of an ordinary character", "ab\x1b[3b", [](Fixture& f) { EXPECT_EQ(f.line(0), "abbbb"); } },
        // The alignment test fills the screen without giving the parser a character to
        // repeat, and a reset may forget it: the parser would repeat nothing for ever.
        { "repeat after the alignment test", "\x1b#8\x1b[b\x1b[3bq",
            [](Fixture& f) {
                // The fill leaves the cursor at the top left and nothing to repeat, so both
                // repeats print nothing and q replaces the first E.
                EXPECT_EQ(f.line(0).substr(0, 3), "qEE");
                EXPECT_EQ(f.line(23).substr(0, 3), "EEE");
            } },
        { "repeat after a character and the alignment test", "x\x1b#8\x1b[H\x1b[2by",
            [](Fixture& f) { EXPECT_EQ(f.line(0).substr(0, 3), "yEE"); } },
        { "repeat after a full reset",
            "ab\x1b"
            "c\x1b[b\x1b[4bq",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "q"); } },
        { "repeat after a reset and a new character",
            "ab\x1b"
            "cz\x1b[2b",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "zzz"); } },
        { "scroll region at the bottom, then the screen shrinks",
            "\x1b[20;24r\x1b[24;1H" + resize_to_80x10 + "one more line\r\nlast",
            [](Fixture& f) {
                EXPECT_EQ(f.term.screen_lines(), 10);
                // The region covered rows 20 to 24, which no longer exist after the shrink. The
                // cursor ends on the new last row, and the line break has to scroll the ten
                // remaining rows, moving this text from row 9 up to row 8.
                EXPECT_EQ(f.line(8), "one more line");
                EXPECT_EQ(f.line(9), "last");
            } },
        { "combining mark at column 0", "\314\201",
            [](Fixture& f) {
                // With no character before it to combine with, the mark is stored as the cell's
                // own character, and having no width it leaves the cursor in place.
                EXPECT_EQ(f.cell(0, 0).character, U'\x301');
                EXPECT_EQ(f.term.cursor().point, (GridPoint { 0, 0 }));
            } },
        { "a control inside a device control string", "\x1bP1\x0e\x1b\\\x1bXsos\x1b\\ok",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "ok"); } },
        { "an unknown status request", "\x1bP$qo\x1b\\\x1bP$qt\x1b\\ok",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "ok"); } },
        { "a status request is still answered", "\x1bP$qm\x1b\\",
            [](Fixture& f) {
                const auto writes = f.events_of<PtyWriteEvent>();
                ASSERT_EQ(writes.size(), 1u);
                EXPECT_NE(writes[0].text.find("$r"), std::string::npos);
            } },
        { "C1 controls written as text", "a\302\222\302\233b\302\240c",
            [](Fixture& f) { EXPECT_EQ(f.line(0), "ab\302\240c"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(80, 24);
        replay(f.term, c.input);
        c.check(f);
    }
}

TEST(Term, HyperlinksAreCappedAndKeptOnce)
{
    constexpr std::size_t kBudget = 1u << 20;
    Fixture f(80, 24, 20000, Config { .hyperlink_bytes = kBudget });
    const std::string too_long = "https://example.com/" + std::string(Term::kMaxHyperlinkLength, 'a');
    f.term.feed("\x1b]8;;" + too_long + "\x07x\x1b]8;;\x07");
    EXPECT_FALSE(f.cell(0, 0).extra) << "an address longer than any real one is not a link";

    // Distinct links scrolling into a long history: each kept once, and never more than the
    // budget in all, however many arrive.
    const std::string body(3000, 'b');
    // Each address is about 3023 bytes, so 600 of them come to some 1.8 million, while the budget
    // of 1048576 has room for about 346. That is why more than 300 links are expected below and
    // yet the newest line has none. The 20000 lines of scrollback keep old links from scrolling
    // away and making room.
    for (int i = 0; i < 600; ++i)
        f.term.feed("\x1b]8;;https://example.com/" + std::to_string(i) + body + "\x07L\x1b]8;;\x07\r\n");
    // Collects addresses of strings, not their text, so a shared string counts once while a second
    // copy of the same link would add to the total. The pointers are just compared afterwards.
    std::unordered_set<const std::string*> links;
    std::size_t bytes = 0;
    for (int line = -f.term.history_size(); line < f.term.screen_lines(); ++line) {
        const Cell cell = f.cell(line, 0);
        if (cell.extra && cell.extra->hyperlink && links.insert(cell.extra->hyperlink.get()).second)
            bytes += cell.extra->hyperlink->size();
    }
    EXPECT_LE(bytes, kBudget);
    EXPECT_GT(links.size(), 300u);
    // The last output ends with a line break, so the newest L is on the row above the cursor.
    const Cell newest = f.cell(f.term.cursor().point.line - 1, 0);
    EXPECT_FALSE(newest.extra) << "past the budget, links are plain text";
}

// The screen and history `input` leaves with plain text written straight into the grid and
// with every character through the parser, whole and in reads of 3 bytes, must not differ.
void expect_direct_text_matches_parser(std::string_view input, int columns, int rows)
{
    std::string split;
    // Adds a read boundary after each 3 bytes, which cuts through escape sequences and multi-byte
    // characters as well as through runs of plain text.
    for (std::size_t at = 0; at < input.size(); at += 3)
        (split += input.substr(at, 3)) += "\xff\xfe|";
    for (const auto& form : { std::string(input), split }) {
        Term direct(Config { .scrollback_lines = 50 }, columns, rows, [](Event) {});
        Term parsed(Config { .scrollback_lines = 50, .direct_text = false }, columns, rows, [](Event) {});
        replay(direct, form);
        replay(parsed, form);
        const auto difference = first_difference(direct, parsed);
        // The message is evaluated just when the check fails, so difference is dereferenced only
        // when it holds a value.
        EXPECT_FALSE(difference) << *difference;
    }
}

TEST(Term, PlainTextWrittenStraightIntoTheGridMatchesTheParser)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::string graphics(12, 'q'); // a horizontal line in the line-drawing set
    // Many of the cases set up a state in which a run of letters cannot simply be copied into
    // cells: another charset, insert mode, margins, a double-width line, no wrapping, or wide
    // characters being half overwritten. At 20 columns, 26 letters also cross a row's end. Some
    // literals are split after the escape because a following c, 7 or 8 would be read as a further
    // hex digit.
    const std::pair<const char*, std::string> cases[] = {
        { "lines wrapping and scrolling into the history", letters + letters + "\r\n" + letters + letters + letters },
        { "a run that fills the line exactly, then more", std::string(20, 'x') + letters },
        { "line drawing set in G0 and back", "\x1b(0l" + graphics + "k\x1b(B" + graphics },
        { "line drawing set shifted in and out", "\x1b)0\x0e" + graphics + "\x0f" + graphics },
        { "locking and single shifts", "\x1b*0\x1bn" + graphics + "\x0f\x1b+0\x1bO" + graphics },
        { "charsets saved with the cursor",
            "\x1b(0\x1b"
            "7\x1b(B"
                + letters
                + "\x1b"
                  "8"
                + graphics },
        { "charsets saved with the alternate screen", "\x1b(0\x1b[?1049h\x1b(B" + letters + "\x1b[?1049l" + graphics },
        { "insert mode", "0123456789abcde\r\x1b[4hABCDEFGHIJ\x1b[4l\r\n" + letters },
        { "left and right margins", "\x1b[?69h\x1b[5;15s\x1b[1;5H" + letters + letters },
        { "double-width line", "\x1b#6" + letters + "\r\n\x1b#3" + letters },
        { "wide characters partly overwritten",
            "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\r\x1b[C"
                + letters.substr(0, 10) + "\r\n\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\r"
                + letters.substr(0, 9) },
        { "combining mark and repeat after a run",
            letters.substr(0, 12) + "\xcc\x81" + letters.substr(0, 12) + "\x1b[3b" },
        { "autowrap off", "\x1b[?7l" + letters + letters + "\x1b[?7h" + letters },
        { "unfinished UTF-8 character before a run", "\xe4\xbd" + letters },
        { "origin mode in a scroll region", "\x1b[2;4r\x1b[?6h\x1b[1;3H" + letters + "\r\n" + letters + letters },
        { "colours and a link",
            "\x1b]8;;https://example.com\x07link text here\x1b]8;;\x07 \x1b[31;1mred bold text\x1b[0m" },
        { "encoding switched", "\x1b%@" + letters + "\xc3\xa9" + letters },
        { "reset after line drawing",
            "\x1b(0\x0e\x1b"
            "c" + letters },
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        expect_direct_text_matches_parser(input, 20, 5);
    }
}

// Every input of the regression corpus, replayed whole and byte by byte.
TEST(TermCorpus, EveryRecordedInputReplaysSafely)
{
    // The two strings are joined by the compiler, so NORLA_SOURCE_DIR has to be a string literal.
    // A missing folder makes the iterator throw, which fails the test.
    const std::filesystem::path folder = NORLA_SOURCE_DIR "/src/terminal/core/corpus";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Binary mode keeps control bytes and line endings exactly as recorded.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const std::string input = content.str();
        {
            Fixture f(80, 24, 1000);
            // There is nothing to check afterwards: the test here is that the replay ends without
            // a crash.
            replay(f.term, input);
        }
        expect_direct_text_matches_parser(input, 80, 24);
        // A boundary put between the bytes of a marker would break it, so inputs with markers are
        // left out. The size limit keeps the replay short, as each byte grows to four.
        if (input.size() < 4096 && input.find("\xff\xfe") == std::string::npos) {
            std::string split;
            for (const char c : input)
                (split += c) += "\xff\xfe|";
            Fixture f(80, 24, 1000);
            replay(f.term, split);
        }
        ++count;
    }
    // Keeps the test from passing on an empty or nearly empty folder.
    EXPECT_GE(count, 10u);
}

} // namespace

namespace terminal::core {
namespace {

// A few bytes can fill or erase the whole screen: the parse steps shrink after steps
// that cost much more than their length, so the owner never waits behind thousands of
// screen fills, and grow back once output is plain again.
TEST(LockedTerm, StepsShrinkWithTheirCostAndGrowBack)
{
    LockedTerm terminal(Config {}, 200, 60, [](Event) {});
    EXPECT_EQ(terminal.parse_step(), LockedTerm::kParseStep);

    std::string fills;
    // Even rounds erase and odd rounds fill the screen with E. The last round, 1999, is odd, so
    // the screen must end up full of E.
    for (int i = 0; i < 2000; ++i)
        fills += i % 2 ? "\x1b#8" : "\x1b[2J";
    terminal.feed(fills);
    EXPECT_LT(terminal.parse_step(), 64u);
    // The object returned by lock() lives until the end of this statement, long enough for the
    // text to be read through it.
    EXPECT_EQ(terminal.lock()->text_between({ 0, 0 }, { 0, 2 }), "EEE");

    std::string text;
    // 500 lines of 19 bytes are 9500 bytes. Doubling from a step of 16, say, up to 4096 uses 4080
    // bytes on the way, so there is enough cheap output for the step to recover fully.
    for (int i = 0; i < 500; ++i)
        text += "plain output line\r\n";
    terminal.feed(text);
    EXPECT_EQ(terminal.parse_step(), LockedTerm::kParseStep);

    struct Case {
        std::size_t step;
        std::size_t work;
        std::size_t next;
    };
    // Cheap work doubles the step, 16 to 32, but not beyond 4096. Work over kStepWork shrinks it
    // in proportion: twice as much gives 2048, and 1000 times as much would give about 4, which is
    // raised to kMinParseStep so that parsing still moves on.
    const Case cases[] = {
        { 4096, 0, 4096 },
        { 16, 100, 32 },
        { 4096, LockedTerm::kStepWork, 4096 },
        { 4096, 2 * LockedTerm::kStepWork, 2048 },
        { 4096, 1000 * LockedTerm::kStepWork, LockedTerm::kMinParseStep },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockedTerm::next_parse_step(c.step, c.work), c.next) << c.step << " " << c.work;
}

} // namespace
} // namespace terminal::core
