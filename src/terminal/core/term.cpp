/*
 * Turns a program's output into a grid of cells with history, using libvterm as the parser. A
 * scanner splits the bytes into text, OSC, CSI and other sequences; the methods here act on them
 * or pass them to the parser, whose state callbacks then edit the grid, pen and cursor fields.
 * Long ASCII runs go into the grid directly while a shadow of the parser's print state allows it,
 * and the parser's cursor is moved after them. What the parser does not keep, such as links and
 * underline colours, lives in the pen and a shared pool. Titles, replies and clipboard writes
 * leave through the sink.
 */
#include "terminal/core/term.h"

#include "terminal/core/osc.h"
#include "terminal/core/utf8.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace terminal::core {

namespace {

// Gives at least one part, and keeps empty ones: "4;;1" becomes "4", "" and "1", and an empty text
// becomes one empty part. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A decimal parameter; empty reads as 0, anything else unparsable as absent.
std::optional<int> number(std::string_view text)
{
    if (text.empty())
        return 0;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits, with an optional minus: "12x" stops early and counts as
    // absent. Negative values do get through, so callers check the range themselves.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The parser reports the 16 ANSI colours as palette indexes; they are kept as named colours
// so that a program's palette overrides reach text coloured either way.
CellColor indexed_color(int index)
{
    if (index < 16)
        return NamedColor(index);
    return IndexedColor { std::uint8_t(index) };
}

CellColor from_vterm_color(const VTermColor& color, NamedColor fallback)
{
    // A default colour in libvterm also carries an indexed or RGB type, so the default flags are
    // tested first. Otherwise text in the default colour would be pinned to a fixed one.
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color))
        return fallback;
    if (VTERM_COLOR_IS_INDEXED(&color))
        return indexed_color(color.indexed.idx);
    return Rgb { color.rgb.red, color.rgb.green, color.rgb.blue };
}

void set_flag(CellFlags& flags, CellFlag flag, bool on)
{
    if (on)
        flags |= std::uint16_t(flag);
    else
        flags &= std::uint16_t(~std::uint16_t(flag));
}

// All underline kinds, cleared together before a new one is set, so that the pen's own flags hold
// at most one.
constexpr CellFlags kUnderlineFlags = std::uint16_t(CellFlag::Underline) | std::uint16_t(CellFlag::DoubleUnderline)
    | std::uint16_t(CellFlag::Undercurl) | std::uint16_t(CellFlag::DottedUnderline)
    | std::uint16_t(CellFlag::DashedUnderline);

// Underline kinds the parser does not know; kept with the pen's extra flags.
constexpr CellFlags kExtraUnderlines
    = std::uint16_t(CellFlag::DottedUnderline) | std::uint16_t(CellFlag::DashedUnderline);

bool is_word_separator(char32_t c)
{
    // A semantic selection ends at these. "/", "." and "-" are absent, so a path is selected
    // whole, while in "main.cpp:12" the word ends before the colon.
    static constexpr std::u32string_view kSeparators = U",│`|:\"' ()[]{}<>\t";
    return kSeparators.find(c) != std::u32string_view::npos;
}

// The colour of an extended SGR colour (38/48/58): `fields` start after the 38/48/58.
// Returns the colour and how many of the following `;` fields it used.
std::pair<std::optional<CellColor>, std::size_t> extended_color(const std::vector<std::string_view>& fields)
{
    if (fields.empty())
        return { std::nullopt, 0 };
    // With "38;5;196;1" the fields are "5", "196" and "1": the result is index 196 with two fields
    // used, so the caller goes on to read "1" as bold.
    const auto kind = number(fields[0]);
    if (kind == 5 && fields.size() >= 2) {
        const auto index = number(fields[1]);
        if (index && *index >= 0 && *index <= 255)
            return { indexed_color(*index), 2 };
        // A colour out of range still uses up its fields; otherwise the 300 in "38;5;300" would be
        // read as an attribute of its own.
        return { std::nullopt, 2 };
    }
    if (kind == 2 && fields.size() >= 4) {
        const auto r = number(fields[1]);
        const auto g = number(fields[2]);
        const auto b = number(fields[3]);
        auto in_range = [](std::optional<int> v) { return v && *v >= 0 && *v <= 255; };
        if (in_range(r) && in_range(g) && in_range(b))
            return { Rgb { std::uint8_t(*r), std::uint8_t(*g), std::uint8_t(*b) }, 4 };
        return { std::nullopt, 4 };
    }
    // An unknown kind, or a known one with too few fields after it, uses up the kind alone.
    return { std::nullopt, 1 };
}

// A half-open run of rows or columns.
struct Span {
    int first = 0;
    int end = 0;

    bool empty() const { return end <= first; }
    // Clips the run to 0..size. A run wholly outside comes back empty, possibly with `end` below
    // `first`, so callers test empty() before they use it.
    Span within(int size) const { return { std::max(first, 0), std::min(end, size) }; }
};

// The source rows and columns of a rectangle move whose source and destination both lie
// on the screen. The parser hands rectangles that run past the row or are inverted after
// some inputs (a wide or invalid character at the last column in insert mode).
std::pair<Span, Span> moved_area(VTermRect dest, VTermRect src, int rows, int columns)
{
    // Keeps the positions p for which both p and p + offset lie within 0..size. With size 80,
    // source 70..80 and offset 5, the result is 70..75: columns 70 to 74 land on 75 to 79.
    auto clip = [](int src_first, int src_end, int offset, int size) {
        return Span { std::max({ src_first, 0, -offset }), std::min({ src_end, size, size - offset }) };
    };
    // The smaller of both extents, so neither rectangle is overrun. An inverted rectangle gives a
    // negative extent and thus an empty span, which moverect skips.
    const int height = std::min(src.end_row - src.start_row, dest.end_row - dest.start_row);
    const int width = std::min(src.end_col - src.start_col, dest.end_col - dest.start_col);
    return { clip(src.start_row, src.start_row + height, dest.start_row - src.start_row, rows),
        clip(src.start_col, src.start_col + width, dest.start_col - src.start_col, columns) };
}

} // namespace

// Bridges libvterm's C callbacks and the scanner to the terminal.
class Term::Callbacks : public EscapeScanner::Handler {
public:
    explicit Callbacks(Term& term)
        : term_(term)
    {
    }

    void text(std::string_view bytes) override { term_.write_text(bytes); }
    void forward(std::string_view bytes) override
    {
        // The shadow print state has to follow what the parser is told, since write_text relies on
        // it to decide whether a run may bypass the parser.
        term_.note_sequence(bytes);
        term_.parse(bytes);
        // The alignment test writes its glyphs without giving the parser a character to
        // repeat: a repeat now would repeat nothing for ever.
        if (bytes == "\x1b#8")
            term_.last_glyph_width_ = 0;
    }
    void osc(std::string_view payload) override { term_.handle_osc(payload); }
    void csi(std::string_view body, char final, std::string_view raw) override { term_.handle_csi(body, final, raw); }
    void full_reset() override { term_.handle_full_reset(); }

    static const VTermStateCallbacks kStateCallbacks;

private:
    static Term& of(void* user) { return *static_cast<Term*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        auto& term = of(user);
        ++term.work_;
        // handle_csi looks at this width before it lets a repeat through to the parser.
        term.last_glyph_width_ = info->width;
        term.put_glyph(info->chars[0], info->width, pos.row, pos.col);
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        auto& term = of(user);
        term.cursor_visible_ = visible != 0;
        // The candidate lives only while the cursor stays where the last glyph left it. On 80
        // columns a glyph in column 79 ends at 80, but the parser keeps its cursor at 79 until the
        // next glyph wraps; the min allows for that. A move elsewhere means the next row does not
        // continue this one.
        if (const auto& candidate = term.wrap_candidate_) {
            const int phantom_column = std::min(candidate->end_column, term.columns() - 1);
            if (pos.row != candidate->line || pos.col != phantom_column)
                term.wrap_candidate_.reset();
        }
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        auto& term = of(user);
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != term.columns())
            return 0; // the parser falls back to moverect and erase
        // The scrolled-out rows are blanked; the others only change places.
        const int moved = std::min(std::abs(downward), rect.end_row - rect.start_row);
        // One row scrolled in a region of 24 rows and 80 columns counts 1 × 80 for the blanked
        // cells plus 24 for the rows, 104 in all.
        term.work_ += std::size_t(std::max(moved, 0)) * std::size_t(term.columns())
            + std::size_t(rect.end_row - rect.start_row);
        const Cell blank = term.blank_cell();
        if (downward > 0)
            term.grid_.scroll_up(rect.start_row, rect.end_row, downward, blank);
        else
            term.grid_.scroll_down(rect.start_row, rect.end_row, -downward, blank);
        // The candidate's row moves with the scroll. When a full bottom row 23 scrolls up by one,
        // its candidate moves to 22, and the glyph then placed on row 23 still finds it directly
        // above. From row 0 it becomes −1, which mark_wrap takes as gone to the history.
        if (auto& candidate = term.wrap_candidate_) {
            if (candidate->line >= rect.start_row && candidate->line < rect.end_row)
                candidate->line -= downward;
            // Below a top margin a row that leaves the region does not become the line above it,
            // so the candidate must not mark a row outside the region.
            if (rect.start_row > 0 && candidate->line < rect.start_row)
                candidate.reset();
        }
        return 1;
    }

    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        auto& grid = of(user).grid_;
        const auto area = moved_area(dest, src, grid.screen_lines(), grid.columns());
        const Span rows = area.first;
        const Span columns = area.second;
        if (rows.empty() || columns.empty())
            return 1;
        of(user).work_ += std::size_t(rows.end - rows.first) * std::size_t(columns.end - columns.first);
        const int down = dest.start_row - src.start_row;
        const int right = dest.start_col - src.start_col;
        // Rows are copied in the order that never reads a row already overwritten.
        auto copy_row = [&](int row) {
            // Within one row a move to the right overlaps its own source, so it is copied from the
            // end backwards. Between different rows, or to the left, a forward copy reads each
            // cell before it is overwritten.
            auto& from = grid.screen_row(row);
            auto& to = grid.screen_row(row + down);
            const auto first = from.begin() + columns.first;
            const auto last = from.begin() + columns.end;
            if (&from != &to || right <= 0)
                std::copy(first, last, to.begin() + columns.first + right);
            else
                std::copy_backward(first, last, to.begin() + columns.end + right);
        };
        if (down > 0) {
            for (int row = rows.end - 1; row >= rows.first; --row)
                copy_row(row);
        } else {
            for (int row = rows.first; row < rows.end; ++row)
                copy_row(row);
        }
        return 1;
    }

    static int erase(VTermRect rect, int, void* user)
    {
        auto& term = of(user);
        const Span rows = Span { rect.start_row, rect.end_row }.within(term.screen_lines());
        const Span columns = Span { rect.start_col, rect.end_col }.within(term.columns());
        if (rows.empty() || columns.empty())
            return 1;
        term.work_ += std::size_t(rows.end - rows.first) * std::size_t(columns.end - columns.first);
        // Erased cells take the pen's current background, so that clearing after a colour change
        // paints the area in that colour.
        const Cell blank = term.blank_cell();
        for (int row = rows.first; row < rows.end; ++row) {
            auto& cells = term.grid_.screen_row(row);
            std::fill(cells.begin() + columns.first, cells.begin() + columns.end, blank);
        }
        return 1;
    }

    static int initpen(void* user)
    {
        // Both pen callbacks drop the cached pen cell, or later glyphs would still be written with
        // the old attributes. Only what the parser tracks is reset here; the extra flags,
        // underline colour and link are handled by the SGR, OSC and reset methods.
        of(user).pen_cell_valid_ = false;
        auto& pen = of(user).pen_;
        pen.foreground = NamedColor::Foreground;
        pen.background = NamedColor::Background;
        pen.flags = 0;
        return 1;
    }

    static int setpenattr(VTermAttr attr, VTermValue* value, void* user)
    {
        of(user).pen_cell_valid_ = false;
        auto& pen = of(user).pen_;
        switch (attr) {
        case VTERM_ATTR_BOLD:
            set_flag(pen.flags, CellFlag::Bold, value->boolean);
            break;
        case VTERM_ATTR_ITALIC:
            set_flag(pen.flags, CellFlag::Italic, value->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            set_flag(pen.flags, CellFlag::Inverse, value->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            set_flag(pen.flags, CellFlag::Strikeout, value->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            // Clearing comes first, so that an underline value of none, which matches no branch
            // below, leaves the pen without an underline.
            pen.flags &= std::uint16_t(~kUnderlineFlags);
            if (value->number == VTERM_UNDERLINE_SINGLE)
                set_flag(pen.flags, CellFlag::Underline, true);
            else if (value->number == VTERM_UNDERLINE_DOUBLE)
                set_flag(pen.flags, CellFlag::DoubleUnderline, true);
            else if (value->number == VTERM_UNDERLINE_CURLY)
                set_flag(pen.flags, CellFlag::Undercurl, true);
            break;
        case VTERM_ATTR_FOREGROUND:
            pen.foreground = from_vterm_color(value->color, NamedColor::Foreground);
            break;
        case VTERM_ATTR_BACKGROUND:
            pen.background = from_vterm_color(value->color, NamedColor::Background);
            break;
        default:
            break;
        }
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        auto& term = of(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            term.cursor_visible_ = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            term.cursor_shape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::Underline
                : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT                 ? CursorShape::Beam
                                                                                   : CursorShape::Block;
            break;
        case VTERM_PROP_ALTSCREEN:
            term.grid_.set_alternate_screen(value->boolean != 0, term.blank_cell());
            term.mode_ = value->boolean ? term.mode_ | TermMode::AltScreen : without(term.mode_, TermMode::AltScreen);
            // The candidate names a row of the screen being left; kept, it could mark a row of the
            // other screen as wrapped.
            term.wrap_candidate_.reset();
            break;
        default:
            break;
        }
        return 1;
    }

    static int resize(int rows, int cols, VTermPos* delta, void* user)
    {
        auto& term = of(user);
        VTermPos cursor;
        vterm_state_get_cursorpos(term.state_, &cursor);
        // The grid decides where the cursor ends up, and the parser gets only the difference: a
        // cursor moved from row 30 to row 20 yields a row delta of −10.
        const auto moved = term.grid_.resize(cols, rows, { cursor.row, cursor.col });
        delta->row = moved.row - cursor.row;
        delta->col = moved.column - cursor.col;
        term.wrap_candidate_.reset();
        return 1;
    }

    static void output(const char* bytes, std::size_t length, void* user)
    {
        // These are the parser's own replies to queries, such as a cursor position report. They
        // are copied because the bytes belong to the parser's buffer.
        of(user).sink_(PtyWriteEvent { std::string(bytes, length) });
    }

    friend class Term;
    Term& term_;
};

// Has static storage because libvterm keeps the pointer rather than a copy. It skips the entries
// that are null.
const VTermStateCallbacks Term::Callbacks::kStateCallbacks = {
    .putglyph = &Callbacks::putglyph,
    .movecursor = &Callbacks::movecursor,
    .scrollrect = &Callbacks::scrollrect,
    .moverect = &Callbacks::moverect,
    .erase = &Callbacks::erase,
    .initpen = &Callbacks::initpen,
    .setpenattr = &Callbacks::setpenattr,
    .settermprop = &Callbacks::settermprop,
    .bell = nullptr,
    .resize = &Callbacks::resize,
    .setlineinfo = nullptr,
};

void Term::VTermDeleter::operator()(VTerm* vt) const
{
    vterm_free(vt);
}

Term::Term(const Config& config, int columns, int rows, EventSink sink)
    : sink_(std::move(sink))
    , grid_(std::max(columns, 1), std::max(rows, 1), config.scrollback_lines)
    , vt_(vterm_new(std::max(rows, 1), std::max(columns, 1)))
    , callbacks_(std::make_unique<Callbacks>(*this))
    , direct_text_(config.direct_text)
    , extras_uri_budget_(config.hyperlink_bytes)
{
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), &Callbacks::output, this);
    state_ = vterm_obtain_state(vt_.get());
    vterm_state_set_callbacks(state_, &Callbacks::kStateCallbacks, this);
    // The reset comes last because it already runs the callbacks, which need the grid, the sink
    // and state_ in place.
    vterm_state_reset(state_, 1);
}

Term::~Term() = default;

void Term::feed(std::string_view bytes)
{
    scanner_.feed(bytes, *callbacks_);
}

void Term::parse(std::string_view bytes)
{
    // The held bytes of an unfinished character came before these in the program's output, so they
    // go first. Now that a sequence follows them, the rest of the character is not awaited any
    // longer.
    if (!held_text_.empty()) {
        vterm_input_write(vt_.get(), held_text_.data(), held_text_.size());
        held_text_.clear();
    }
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

namespace {

bool is_printable_ascii(char c)
{
    return c >= 0x20 && c < 0x7f;
}

// Shorter runs are not worth the extra calls into the parser.
constexpr std::size_t kMinDirectRun = 8;

// How many bytes at the end of `text` start a UTF-8 character (in the parser's reading,
// up to six bytes long) that is not complete.
std::size_t unfinished_utf8_tail(std::string_view text)
{
    // Walks back over continuation bytes to the lead byte and compares its length with the bytes
    // present. After E2 82 the lead E2 promises three bytes and only two are there, so 2 is
    // returned; with E2 82 AC nothing is missing and the result is 0. Five steps suffice, since a
    // six-byte character lacks at least one byte when unfinished.
    for (std::size_t back = 1; back <= std::min<std::size_t>(5, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (byte < 0x80)
            return 0;
        if (byte < 0xc0)
            continue; // a continuation byte
        const std::size_t length = byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : byte < 0xf8 ? 4 : byte < 0xfc ? 5 : 6;
        // FE and FF start no character, so nothing is held back for them.
        return byte < 0xfe && length > back ? back : 0;
    }
    return 0;
}

} // namespace

void Term::write_text(std::string_view text)
{
    // The parser decodes a character split across two writes wrongly when text before it
    // in the same write was ASCII: an unfinished character waits for the rest.
    std::string joined;
    if (!held_text_.empty()) {
        joined = std::exchange(held_text_, {});
        joined += text;
        // `text` now views `joined`, which therefore has to live to the end of the method.
        text = joined;
    }
    const std::size_t tail = unfinished_utf8_tail(text);
    // The tail moves to held_text_ before anything is written. From here on this method and
    // write_direct call vterm_input_write themselves: parse() would send the tail ahead of the
    // text that precedes it.
    held_text_.assign(text.substr(text.size() - tail));
    text.remove_suffix(tail);
    if (!direct_text_) {
        vterm_input_write(vt_.get(), text.data(), text.size());
        return;
    }

    // The parser reads text in pieces that end at controls: ASCII at a piece's start with
    // one decoder, the rest of the piece from the first byte past ASCII with its UTF-8
    // decoder, which keeps an unfinished character across pieces. Runs are written
    // directly only in the ASCII start of a piece while that decoder holds nothing: there,
    // writing the text after a run apart decodes it as before.
    std::size_t parsed = 0; // bytes before this went to the parser or into the grid
    bool past_ascii = false; // the piece went on past ASCII
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            if (c == '\x0e')
                print_.shift = 1; // SO: G1 into GL
            else if (c == '\x0f')
                print_.shift = 0; // SI: G0 into GL
            // A control ends the piece, so ASCII after it starts in the ASCII decoder again.
            // utf8_pending_ stays, because the UTF-8 decoder keeps an unfinished character across
            // controls.
            past_ascii = false;
            ++i;
            continue;
        }
        if (single_shift_) {
            // The next character comes from another set and its decoder; what the UTF-8
            // decoder holds afterwards is not known.
            single_shift_ = byte >= 0x80;
            // −1 means unknown and, being other than 0, holds back direct runs. A lead byte sets a
            // known count again, and ASCII after non-ASCII in the same piece sets it to 0.
            utf8_pending_ = -1;
        } else if (byte >= 0x80) {
            past_ascii = true;
            // Counts the continuation bytes still due: E2 sets 2, and the two bytes after it bring
            // the count to 1 and then 0.
            if (byte >= 0xc0 && byte < 0xfe)
                utf8_pending_ = byte < 0xe0 ? 1 : byte < 0xf0 ? 2 : byte < 0xf8 ? 3 : byte < 0xfc ? 4 : 5;
            else if (byte < 0xc0 && utf8_pending_ > 0)
                --utf8_pending_;
        } else if (past_ascii) {
            utf8_pending_ = 0; // ASCII ends what the UTF-8 decoder held
        }
        if (past_ascii || utf8_pending_ != 0 || !is_printable_ascii(c) || !print_.plain()) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_printable_ascii(text[end]))
            ++end;
        // The parser places the first character of each stretch, which settles a pending
        // wrap, and the last, after which a combining mark or a repeat finds its glyph
        // where it expects it.
        while (end - i >= kMinDirectRun) {
            // Sends everything not yet written together with the first character of the stretch.
            // For a run of 20 from index 0 the parser gets character 0, and write_direct is
            // offered characters 1 to 18. If only 10 fit on the row, `i` becomes 11, and the 9
            // left make another round whose first character goes into the last column. Each round
            // advances by at least one character, even when write_direct takes none.
            vterm_input_write(vt_.get(), text.data() + parsed, i + 1 - parsed);
            parsed = i + 1 + write_direct(text.substr(i + 1, end - i - 2));
            i = parsed;
        }
        i = end;
    }
    // Also carries the last character of the final run, and everything that never qualified for a
    // direct write.
    vterm_input_write(vt_.get(), text.data() + parsed, text.size() - parsed);
}

// Puts as much of the run as fits before the last column into the grid and returns how many
// characters it took; 0 leaves all of them to the parser. The caller must have sent the parser all
// text before the run, since the parser's cursor tells where to write.
std::size_t Term::write_direct(std::string_view run)
{
    VTermPos position;
    vterm_state_get_cursorpos(state_, &position);
    // The last column stays the parser's: what is written there decides the wrapping.
    const int room = columns() - 1 - position.col;
    if (position.row < 0 || position.row >= screen_lines() || position.col < 0 || room <= 0)
        return 0;
    const std::size_t count = std::min(run.size(), std::size_t(room));
    work_ += count;
    if (count == 0)
        return 0;
    auto& cells = grid_.screen_row(position.row);
    const std::size_t first = std::size_t(position.col);
    const std::size_t end = first + count;
    // A wide character whose first half is overwritten loses its second half. (One whose
    // second half is, lost its first half to the character the parser wrote before.)
    if (has_flag(cells[end - 1].flags, CellFlag::WideChar))
        cells[end] = Cell {};
    // A finished cell is cached for the pen and copied for each character; put_glyph shares it.
    // Whatever changes the pen has to clear pen_cell_valid_, or text keeps its former look.
    if (!pen_cell_valid_) {
        pen_cell_
            = Cell { U' ', pen_.foreground, pen_.background, CellFlags(pen_.flags | pen_.extra_flags), pen_.extra };
        pen_cell_valid_ = true;
    }
    for (std::size_t k = 0; k < count; ++k) {
        Cell& cell = cells[first + k];
        cell = pen_cell_;
        cell.character = char32_t(static_cast<unsigned char>(run[k]));
    }
    // The same candidate put_glyph would leave. It is set before the cursor move below, whose
    // callback then finds the cursor exactly at its end column and keeps it.
    wrap_candidate_ = WrapCandidate { position.row, int(end) };
    last_glyph_width_ = 1;
    // The parser's cursor moves on as if it had written them.
    char move[24];
    // Nine characters become "ESC[9C". `count` is at least 1 here, as a parameter of 0 would still
    // move the cursor by one, and at most `room`, so the cursor stops at the last column without a
    // pending wrap.
    const auto written = fmt::format_to_n(move, sizeof move, "\x1b[{}C", count);
    vterm_input_write(vt_.get(), move, written.size);
    return count;
}

// Follows the sequences that change how the parser would print plain text, so that write_text can
// tell when writing directly gives the same cells.
void Term::note_sequence(std::string_view sequence)
{
    if (sequence.size() < 2 || sequence[0] != '\x1b')
        return;
    const char kind = sequence[1];
    if (sequence.size() == 2) {
        if (kind == '7')
            saved_print_ = print_;
        else if (kind == '8')
            restore_print_state();
        else if (kind == 'n' || kind == 'o')
            print_.shift = kind == 'n' ? 2 : 3; // LS2, LS3
        else if (kind == 'N' || kind == 'O')
            single_shift_ = true; // SS2, SS3
        return;
    }
    // Past this point the sequence has at least three bytes, so sequence[2] exists. Any G0 set
    // other than ASCII ends direct writing. The line-size and encoding flags are never cleared by
    // a later sequence here, only when handle_full_reset starts a fresh state.
    if (kind == '(')
        print_.g0_ascii = sequence == "\x1b(B";
    else if (kind == '#' && (sequence[2] == '3' || sequence[2] == '4' || sequence[2] == '6'))
        print_.line_sizes = true;
    else if (kind == '%')
        print_.encoding = true;
}

// Does for CSI sequences what note_sequence does for the short ones. Without parameters, "s" and
// "u" save and restore the cursor; with parameters, "s" means something else and is not taken as a
// save.
void Term::note_csi(std::string_view body, char final)
{
    if (final == 'u' && body.empty()) {
        restore_print_state();
        return;
    }
    if (final == 's' && body.empty()) {
        saved_print_ = print_;
        return;
    }
    if (final != 'h' && final != 'l')
        return;
    const bool on = final == 'h';
    const bool private_form = body.starts_with('?');
    if (!private_form && !body.empty() && (body.front() < '0' || body.front() > '9'))
        return;
    // One sequence may set several modes: "?1049;69" with a final "h" saves the print state and
    // then notes the margins. Fields that are not numbers are skipped and the rest still count.
    for (const auto field : split(private_form ? body.substr(1) : body, ';')) {
        const auto mode_number = number(field);
        if (!mode_number)
            continue;
        if (!private_form && *mode_number == 4) {
            print_.insert = on;
        } else if (private_form && *mode_number == 69 && on) {
            print_.margins = true;
        } else if (private_form && (*mode_number == 1048 || *mode_number == 1049)) {
            if (on)
                saved_print_ = print_;
            else
                restore_print_state();
        }
    }
}

void Term::restore_print_state()
{
    // Whether the parser restores the character sets with the cursor is not known here:
    // only what holds either way is kept.
    print_.g0_ascii = print_.g0_ascii && saved_print_.g0_ascii;
    if (print_.shift != saved_print_.shift)
        print_.shift = -1;
}

void Term::resize(int columns, int rows)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Without this return an unchanged size would still reset the program's scroll region.
    if (columns == grid_.columns() && rows == grid_.screen_lines())
        return;
    // The parser keeps a scroll region's top row when the screen shrinks below it, and then
    // scrolls an inverted region outside its own line table. The region goes back to the
    // whole screen on every resize (programs set theirs again when told the new size); that
    // homes the cursor, which is put back.
    VTermPos position;
    vterm_state_get_cursorpos(state_, &position);
    // The parser counts positions from 0 while the sequence counts from 1: row 4, column 9 is
    // written as "5;10".
    const auto reset = fmt::format("\x1b[r\x1b[{};{}H", position.row + 1, position.col + 1);
    // Written past parse(), so that half a character in held_text_ goes on waiting for its rest
    // across the resize.
    vterm_input_write(vt_.get(), reset.data(), reset.size());
    // Calls back into Callbacks::resize, which is where the grid itself changes size. The parser
    // takes rows before columns, the grid the other way round.
    vterm_set_size(vt_.get(), rows, columns);
}

RenderCursor Term::cursor() const
{
    VTermPos position;
    vterm_state_get_cursorpos(state_, &position);
    // Clamped so that callers can use the point as a cell of the screen without a check of their
    // own.
    const GridPoint point { std::clamp(position.row, 0, screen_lines() - 1),
        std::clamp(position.col, 0, columns() - 1) };
    return { point, cursor_visible_ ? cursor_shape_ : CursorShape::Hidden };
}

Cell Term::blank_cell() const
{
    // Only the background comes from the pen. Flags and extra stay at their defaults, so blanked
    // cells carry no underline and no link.
    Cell cell;
    cell.background = pen_.background;
    return cell;
}

// Keeps the rule that a wide character has both of its halves. It must run before the new glyph is
// stored, since it reads the flags of the cells about to be overwritten.
void Term::clear_wide_neighbours(Row& row, int column, int width)
{
    const int columns = int(row.size());
    if (has_flag(row[std::size_t(column)].flags, CellFlag::WideCharSpacer) && column > 0)
        row[std::size_t(column - 1)] = Cell {};
    // A combining mark with nothing to combine with comes with width 0 but takes its cell.
    const int last = column + std::max(width, 1) - 1;
    // A width of 2 at column 4 over a wide character in columns 5 and 6 covers only its first
    // half, so the cell at column 6 is cleared.
    if (last < columns && has_flag(row[std::size_t(last)].flags, CellFlag::WideChar) && last + 1 < columns)
        row[std::size_t(last + 1)] = Cell {};
}

void Term::mark_wrap(int row, int column, int width)
{
    // The candidate is used up whatever the outcome. Only a glyph in column 0 of the very next row
    // shows that the text ran on.
    const auto candidate = wrap_candidate_;
    wrap_candidate_.reset();
    if (column != 0 || !candidate || candidate->line != row - 1)
        return;
    const int last = columns() - 1;
    Row* previous = candidate->line >= 0 ? &grid_.screen_row(candidate->line) : nullptr;
    if (!previous)
        return; // already in the history
    // On 80 columns an end of 80 means the row was full, so its last cell is marked. An end of 79
    // with a wide glyph next means that the glyph did not fit into the single column left: that
    // column becomes a spacer, which text_between later leaves out.
    if (candidate->end_column > last) {
        set_flag((*previous)[std::size_t(last)].flags, CellFlag::WrapLine, true);
    } else if (candidate->end_column == last && width == 2) {
        Cell spacer = blank_cell();
        spacer.flags = std::uint16_t(CellFlag::LeadingWideCharSpacer) | std::uint16_t(CellFlag::WrapLine);
        (*previous)[std::size_t(last)] = spacer;
    }
}

void Term::put_glyph(char32_t character, int width, int row, int column)
{
    // A position off the screen is dropped here, since the row and the cells below are indexed
    // without further checks.
    if (row < 0 || row >= screen_lines() || column < 0 || column >= columns() || width < 0)
        return;
    // Must come before wrap_candidate_ is replaced at the end, while it still describes the row
    // above.
    if (column == 0 && wrap_candidate_)
        mark_wrap(row, column, width);
    auto& cells = grid_.screen_row(row);
    constexpr CellFlags kWideParts = std::uint16_t(CellFlag::WideChar) | std::uint16_t(CellFlag::WideCharSpacer);
    // A narrow glyph over a narrow one cannot split a wide character, so the common case skips the
    // repair.
    if (width != 1 || (cells[std::size_t(column)].flags & kWideParts) != 0)
        clear_wide_neighbours(cells, column, width);
    if (!pen_cell_valid_) {
        pen_cell_
            = Cell { U' ', pen_.foreground, pen_.background, CellFlags(pen_.flags | pen_.extra_flags), pen_.extra };
        pen_cell_valid_ = true;
    }
    Cell& cell = cells[std::size_t(column)];
    cell = pen_cell_;
    cell.character = character == 0 ? U' ' : character;
    if (width == 2) {
        set_flag(cell.flags, CellFlag::WideChar, true);
        // A wide glyph placed in the last column gets no spacer, as there is no cell for it.
        if (column + 1 < columns()) {
            Cell& spacer = cells[std::size_t(column + 1)];
            // The second half takes the colours and the extra of the first, so background and link
            // cover both, but its flags say only that it is a spacer.
            spacer = cell;
            spacer.character = U' ';
            spacer.flags = std::uint16_t(CellFlag::WideCharSpacer);
        }
    }
    // May equal or exceed the number of columns: a narrow glyph in column 79 gives 80, which
    // mark_wrap reads as a full row.
    wrap_candidate_ = WrapCandidate { row, column + width };
}

// Brings pen_.extra in line with the pen's link and underline colour; call it after changing
// either. Cells store only the pointer, so equal pairs share one entry of the pool.
void Term::update_extra()
{
    pen_cell_valid_ = false;
    if (!pen_.hyperlink && !pen_.underline_color) {
        pen_.extra = nullptr;
        return;
    }
    pen_.extra = intern_extra(CellExtra { pen_.hyperlink, pen_.underline_color });
    // The pool's copy of the link is the one kept.
    pen_.hyperlink = pen_.extra ? pen_.extra->hyperlink : nullptr;
}

std::size_t Term::ExtraKeyHash::operator()(const ExtraKey& key) const
{
    std::size_t hash = std::hash<std::string_view>()(key.uri);
    if (key.underline_color) {
        const std::uint32_t packed = std::visit(
            [](const auto& color) -> std::uint32_t {
                using T = std::decay_t<decltype(color)>;
                // The high bits keep the colour kinds apart: Rgb 0,0,5 packs to 0x1000005, palette
                // index 5 to 0x2000005 and the named colour 5 to 0x4000005.
                if constexpr (std::is_same_v<T, Rgb>)
                    return 0x1000000u | std::uint32_t(color.r) << 16 | std::uint32_t(color.g) << 8 | color.b;
                else if constexpr (std::is_same_v<T, IndexedColor>)
                    return 0x2000000u | color.index;
                else
                    return 0x4000000u | std::uint32_t(color);
            },
            *key.underline_color);
        hash ^= std::hash<std::uint32_t>()(packed) + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// Returns the pool's one copy of this pair, adding it if needed, or null for a link beyond the
// budget that has no underline colour. The pool owns the entries; cells and the pen hold bare
// pointers, so an entry may go only when collect_extras finds it in neither.
const CellExtra* Term::intern_extra(CellExtra extra)
{
    const ExtraKey probe { extra.hyperlink ? std::string_view(*extra.hyperlink) : std::string_view {},
        extra.underline_color };
    if (const auto found = extras_.find(probe); found != extras_.end())
        return found->second.get();

    // Taken before `extra` is moved into the pool below.
    const std::size_t uri_bytes = extra.hyperlink ? extra.hyperlink->size() : 0;
    const bool over_bytes = extras_uri_bytes_ + uri_bytes > extras_uri_budget_;
    // Collecting walks the whole history: while the link budget stays full, only now and then.
    if (extras_.size() >= extras_limit_ || (over_bytes && refused_links_++ % kRefusalsPerCollection == 0))
        collect_extras();
    // Checked afresh rather than through over_bytes, because collecting may have made room.
    if (extras_uri_bytes_ + uri_bytes > extras_uri_budget_) {
        // Beyond the budget, links are plain text.
        if (!extra.underline_color)
            return nullptr;
        // The second call ends without another refusal: with no link it adds 0 bytes, and the
        // stored total never exceeds the budget.
        return intern_extra(CellExtra { nullptr, extra.underline_color });
    }
    refused_links_ = 0;
    auto owned = std::make_unique<const CellExtra>(std::move(extra));
    // The key views the string that the stored extra keeps alive, so key and entry last equally
    // long.
    const ExtraKey key { owned->hyperlink ? std::string_view(*owned->hyperlink) : std::string_view {},
        owned->underline_color };
    const CellExtra* pointer = owned.get();
    extras_.emplace(key, std::move(owned));
    extras_uri_bytes_ += uri_bytes;
    return pointer;
}

void Term::collect_extras()
{
    std::unordered_set<const CellExtra*> live;
    grid_.for_each_extra([&](const CellExtra* extra) { live.insert(extra); });
    // The pen's extra may not be in any cell yet, but the next glyph will store it.
    live.insert(pen_.extra);
    std::erase_if(extras_, [&](const auto& entry) {
        if (live.contains(entry.second.get()))
            return false;
        // The size is subtracted while the entry still exists, as the key views a string the entry
        // owns.
        extras_uri_bytes_ -= entry.first.uri.size();
        return true;
    });
    // Doubling spaces the collections out as the pool grows: 5000 survivors allow 10000 entries
    // before the next walk, while 100 survivors still allow 4096.
    extras_limit_ = std::max<std::size_t>(4096, 2 * extras_.size());
}

void Term::handle_osc(std::string_view payload)
{
    // Only the first ";" separates the code: "2;a;b" sets the title "a;b". Without one, as in
    // "104", the rest is empty.
    const auto separator = payload.find(';');
    const auto code = number(payload.substr(0, separator));
    const std::string_view rest
        = separator == std::string_view::npos ? std::string_view {} : payload.substr(separator + 1);
    if (!code)
        return;
    switch (*code) {
    case 0:
    case 2:
        if (rest.empty())
            sink_(ResetTitleEvent {});
        else
            sink_(TitleEvent { std::string(rest) });
        break;
    case 4:
        set_colors(rest);
        break;
    case 8:
        set_hyperlink(rest);
        break;
    case 10:
    case 11:
    case 12: {
        // "10;fg;bg" sets the following slots too.
        std::size_t slot = std::size_t(256 + *code - 10);
        for (const auto value : split(rest, ';')) {
            if (slot > std::size_t(NamedColor::Cursor))
                break;
            // A value that does not parse leaves its slot alone, yet the slot still advances, so
            // the next value keeps its place.
            if (auto rgb = parse_x11_color(value))
                colors_[slot] = rgb;
            ++slot;
        }
    } break;
    case 52:
        store_clipboard(rest);
        break;
    case 104:
        reset_colors(rest, 0);
        break;
    case 110:
    case 111:
    case 112:
        // Codes 110, 111 and 112 clear slots 256, 257 and 258, the ones that 10, 11 and 12 set.
        colors_[std::size_t(256 + *code - 110)].reset();
        break;
    default:
        break;
    }
}

void Term::set_colors(std::string_view parameters)
{
    const auto fields = split(parameters, ';');
    // Takes index and colour in pairs, so "1;red;200;blue" sets two slots. A last index without a
    // colour is ignored, and a bad pair does not stop those after it.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const auto index = number(fields[i]);
        if (!index || *index < 0 || *index > 255)
            continue;
        // Colour queries ("?") get no answer.
        if (auto rgb = parse_x11_color(fields[i + 1]))
            colors_[std::size_t(*index)] = rgb;
    }
}

void Term::reset_colors(std::string_view parameters, std::size_t first_slot)
{
    // An empty list resets the palette from `first_slot` to 255 and leaves the foreground,
    // background and cursor slots above it alone.
    if (parameters.empty()) {
        std::fill(colors_.begin() + std::ptrdiff_t(first_slot), colors_.begin() + 256, std::nullopt);
        return;
    }
    for (const auto field : split(parameters, ';')) {
        if (const auto index = number(field); index && *index >= 0 && *index <= 255)
            colors_[std::size_t(*index)].reset();
    }
}

void Term::store_clipboard(std::string_view parameters)
{
    const auto separator = parameters.find(';');
    if (separator == std::string_view::npos)
        return;
    const auto targets = parameters.substr(0, separator);
    const auto data = parameters.substr(separator + 1);
    // Programs may write the clipboard but never read it: a query ("?") is refused
    // without an answer, so output of a program cannot exfiltrate what the user copied.
    if (data == "?" || data.empty())
        return;
    auto text = decode_base64(data);
    if (!text)
        return;
    // Only the first target letter decides: "pc" goes to the selection, and an empty list to the
    // clipboard.
    const bool selection = !targets.empty() && (targets.front() == 'p' || targets.front() == 's');
    sink_(ClipboardStoreEvent { selection ? ClipboardKind::Selection : ClipboardKind::Clipboard, std::move(*text) });
}

void Term::set_hyperlink(std::string_view parameters)
{
    const auto separator = parameters.find(';');
    // What stands before the first ";" is not used, and the link itself may contain further ones.
    // An empty link ends the current one.
    const auto uri = separator == std::string_view::npos ? std::string_view {} : parameters.substr(separator + 1);
    // Links longer than any real address are shown as plain text.
    if (uri.empty() || uri.size() > kMaxHyperlinkLength)
        pen_.hyperlink.reset();
    else if (!pen_.hyperlink || *pen_.hyperlink != uri)
        pen_.hyperlink = std::make_shared<const std::string>(uri);
    update_extra();
}

// SGR is rewritten by apply_sgr and never reaches the parser raw. Other sequences pass the two
// guards, go to the parser unchanged and then update the modes kept here; a sequence stopped by a
// guard has no effect on either side.
void Term::handle_csi(std::string_view body, char final, std::string_view raw)
{
    const bool private_form = !body.empty() && body.front() >= '<' && body.front() <= '?';
    const bool intermediates = body.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos;
    if (final == 'm' && !private_form && !intermediates) {
        apply_sgr(body);
        return;
    }
    // The parser keeps 16 parameters and writes further ones past its array.
    if (std::count_if(body.begin(), body.end(), [](char c) { return c == ';' || c == ':'; }) >= kMaxCsiParameters - 1)
        return;
    // Repeating a glyph of no width never advances the cursor: the parser would loop for ever.
    if (final == 'b' && !private_form && !intermediates && last_glyph_width_ <= 0)
        return;
    parse(raw);
    note_csi(body, final);

    if ((final == 'h' || final == 'l') && body.starts_with('?')) {
        set_private_modes(body.substr(1), final == 'h');
    } else if (final == 't' && body == "14") {
        // The pixel size is not known here, so the event carries a function for the receiver to
        // call with it. 24 lines of 18 pixels and 80 columns of 9 give "ESC[4;432;720t".
        sink_(TextAreaSizeRequestEvent { [](WindowSize size) {
            return fmt::format(
                "\x1b[4;{};{}t", int(size.num_lines) * size.cell_height, int(size.num_cols) * size.cell_width);
        } });
    } else if (final == 'p' && body == "!") {
        // Soft reset: cursor keys go back to normal mode, the pen to its defaults.
        mode_ = without(mode_, TermMode::AppCursor);
        reset_pen_extras();
    }
}

void Term::set_private_modes(std::string_view parameters, bool on)
{
    for (const auto field : split(parameters, ';')) {
        const auto mode_number = number(field);
        if (!mode_number)
            continue;
        TermMode flag = TermMode::None;
        switch (*mode_number) {
        case 1:
            flag = TermMode::AppCursor;
            break;
        case 1000:
            flag = TermMode::MouseReportClick;
            break;
        case 1002:
            flag = TermMode::MouseDrag;
            break;
        case 1003:
            flag = TermMode::MouseMotion;
            break;
        case 1005:
            flag = TermMode::Utf8Mouse;
            break;
        case 1006:
            flag = TermMode::SgrMouse;
            break;
        case 1007:
            flag = TermMode::AlternateScroll;
            break;
        case 2004:
            flag = TermMode::BracketedPaste;
            break;
        default:
            // Goes on to the next field, so modes not listed leave mode_ untouched; the parser has
            // already seen them.
            continue;
        }
        // The three mouse reporting modes exclude each other.
        if (on && has_any(flag, TermMode::MouseMode))
            mode_ = without(mode_, TermMode::MouseMode);
        // Switching off removes just the named flag: turning 1000 off while 1003 is active leaves
        // motion reports on.
        mode_ = on ? mode_ | flag : without(mode_, flag);
    }
}

void Term::reset_pen_extras()
{
    pen_cell_valid_ = false;
    pen_.extra_flags = 0;
    // The link survives a soft reset, so the extra is rebuilt only when there was an underline
    // colour to drop.
    if (pen_.underline_color) {
        pen_.underline_color.reset();
        update_extra();
    }
}

void Term::apply_sgr(std::string_view parameters)
{
    // The parser misreads the colon colour forms and does not know the underline colour or
    // dotted and dashed underlines: each attribute is handled here, and the parser gets the
    // ones it keeps in plain form, in sequences short enough for it.
    std::string& out = sgr_out_;
    out.clear();
    int arguments = 0;
    auto emit = [&](std::string_view element, int count) {
        // Flushes before an element that would not fit, so that an element is never split between
        // two sequences. `count` is the number of parser parameters it takes, with colon parts
        // counted too: 5 for an RGB colour, 2 for "4:3".
        if (arguments + count > kMaxSgrArguments) {
            out += 'm';
            parse(out);
            out.clear();
            arguments = 0;
        }
        out += arguments == 0 ? "\x1b[" : ";";
        out += element;
        arguments += count;
    };
    const auto fields = split(parameters, ';');
    const auto had_underline_color = pen_.underline_color;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto sub = split(fields[i], ':');
        const auto code = number(sub[0]);
        if (!code)
            continue;
        switch (*code) {
        case 38:
        case 48:
        case 58: {
            std::optional<CellColor> color;
            if (sub.size() > 1) {
                // Colon form: 38:5:n, 38:2:r:g:b or 38:2:colourspace:r:g:b.
                std::vector<std::string_view> args(sub.begin() + 1, sub.end());
                // "38:2:0:255:0:0" leaves five arguments, "2", "0", "255", "0" and "0"; dropping
                // the second, the colour space, gives the form that extended_color reads.
                if (args.size() == 5 && number(args[0]) == 2)
                    args.erase(args.begin() + 1);
                color = extended_color(args).first;
            } else {
                const std::vector<std::string_view> rest(fields.begin() + std::ptrdiff_t(i) + 1, fields.end());
                auto [parsed, used] = extended_color(rest);
                color = parsed;
                // For "38;5;196;1" two fields are skipped, and the loop's own step then lands on
                // the "1".
                i += used;
            }
            if (*code == 58) {
                // A colour that cannot be read removes the underline colour. For 38 and 48 nothing
                // is emitted in that case, so the text colours stay as they were.
                pen_.underline_color = color;
            } else if (const auto* rgb = color ? std::get_if<Rgb>(&*color) : nullptr) {
                emit(fmt::format("{};2;{};{};{}", *code, rgb->r, rgb->g, rgb->b), 5);
            } else if (color) {
                // Named colours here are the first 16 palette entries, so they go back to the
                // parser as an index: 9 is sent as "38;5;9" and returns through setpenattr as the
                // same named colour.
                const int index = std::holds_alternative<NamedColor>(*color) ? int(std::get<NamedColor>(*color))
                                                                             : std::get<IndexedColor>(*color).index;
                emit(fmt::format("{};5;{}", *code, index), 3);
            }
            break;
        }
        case 4: {
            const auto style = sub.size() > 1 ? number(sub[1]) : std::optional<int>(1);
            if (!style || *style < 0 || *style > 5)
                break;
            pen_.extra_flags &= std::uint16_t(~kExtraUnderlines);
            if (*style == 4 || *style == 5) {
                set_flag(pen_.extra_flags, *style == 4 ? CellFlag::DottedUnderline : CellFlag::DashedUnderline, true);
                // The parser is told to drop its own underline, so that a dotted or dashed one
                // does not appear together with a single or curly one.
                emit("24", 1);
            } else {
                emit(fmt::format("4:{}", *style), 2);
            }
            break;
        }
        default:
            if (sub.size() > 1)
                break; // sub-parameters of anything else are not understood
            // The code is applied twice on purpose: here for what the pen keeps itself, and
            // through the parser for the rest. Code 22, for instance, clears Dim here and bold
            // there. An empty list reads as code 0 and resets both.
            apply_plain_sgr(*code);
            emit(fmt::format("{}", *code), 1);
            break;
        }
    }
    if (arguments > 0) {
        out += 'm';
        parse(out);
    }
    // The parser's callbacks do not fire for changes to the extra flags alone, so the cached cell
    // is dropped here in any case.
    pen_cell_valid_ = false;
    if (pen_.underline_color != had_underline_color)
        update_extra();
}

// Changes only the pen's extras and the underline colour. The caller refreshes the cached cell and
// the pooled extra once, after the whole list. The link is untouched, even by code 0.
void Term::apply_plain_sgr(int code)
{
    switch (code) {
    case 0:
        pen_.extra_flags = 0;
        pen_.underline_color.reset();
        break;
    case 2:
        set_flag(pen_.extra_flags, CellFlag::Dim, true);
        break;
    case 8:
        set_flag(pen_.extra_flags, CellFlag::Hidden, true);
        break;
    case 21:
    case 24:
        pen_.extra_flags &= std::uint16_t(~kExtraUnderlines);
        break;
    case 22:
        set_flag(pen_.extra_flags, CellFlag::Dim, false);
        break;
    case 28:
        set_flag(pen_.extra_flags, CellFlag::Hidden, false);
        break;
    case 59:
        pen_.underline_color.reset();
        break;
    default:
        break;
    }
}

void Term::handle_full_reset()
{
    // Nothing is printed yet as far as a repeat is concerned.
    last_glyph_width_ = 0;
    print_ = {};
    saved_print_ = {};
    single_shift_ = false;
    pen_cell_valid_ = false;
    mode_ = TermMode::Default;
    grid_.set_alternate_screen(false, Cell {});
    pen_.extra_flags = 0;
    pen_.underline_color.reset();
    pen_.hyperlink.reset();
    // Comes after the underline colour and the link are cleared, so that pen_.extra becomes null.
    update_extra();
    colors_ = {};
    cursor_visible_ = true;
    cursor_shape_ = CursorShape::Block;
    wrap_candidate_.reset();
    sink_(ResetTitleEvent {});
}

bool Term::wraps(int line) const
{
    // Row `line` runs on into the next one when its last cell has the mark that mark_wrap sets;
    // line −1 is the newest row of the history.
    return has_flag(grid_.cell(line, columns() - 1).flags, CellFlag::WrapLine);
}

std::string Term::text_between(GridPoint a, GridPoint b) const
{
    if (b < a)
        std::swap(a, b);
    std::string text;
    for (int line = a.line; line <= b.line; ++line) {
        const int first = line == a.line ? a.column : 0;
        const int last = line == b.line ? b.column : columns() - 1;
        const bool wrapped = wraps(line);
        std::u32string segment;
        // The second bound keeps a point beyond the row's end from reading past its cells.
        for (int column = first; column <= last && column < columns(); ++column) {
            const Cell& cell = grid_.cell(line, column);
            if (has_flag(cell.flags, CellFlag::WideCharSpacer) || has_flag(cell.flags, CellFlag::LeadingWideCharSpacer))
                continue;
            segment += cell.character;
        }
        // Spaces at the end of a row that wraps belong to the text and stay; elsewhere they are
        // mere padding. A row "ls" padded to 80 columns gives "ls" and a line break, while a
        // wrapped row joins the next without one.
        if (!wrapped || line == b.line) {
            while (!segment.empty() && segment.back() == U' ')
                segment.pop_back();
        }
        append_utf8(text, segment);
        if (line != b.line && !wrapped)
            text += '\n';
    }
    return text;
}

GridPoint Term::word_start(GridPoint point) const
{
    // A point on a separator selects just that cell.
    if (is_word_separator(grid_.cell(point.line, point.column).character))
        return point;
    while (true) {
        GridPoint previous = point;
        if (previous.column > 0) {
            --previous.column;
        } else if (previous.line > -history_size() && wraps(previous.line - 1)) {
            --previous.line;
            previous.column = columns() - 1;
        } else {
            return point;
        }
        const Cell& cell = grid_.cell(previous.line, previous.column);
        // The second half of a wide character holds a space but is no word boundary; without the
        // flag test a word of wide characters would break at each of them.
        if (is_word_separator(cell.character) && !has_flag(cell.flags, CellFlag::WideCharSpacer))
            return point;
        point = previous;
    }
}

GridPoint Term::word_end(GridPoint point) const
{
    if (is_word_separator(grid_.cell(point.line, point.column).character))
        return point;
    while (true) {
        GridPoint next = point;
        if (next.column + 1 < columns()) {
            // Mirrors word_start: it crosses to the next row only if the current one wraps, and
            // stops at the bottom of the screen.
            ++next.column;
        } else if (next.line + 1 < screen_lines() && wraps(next.line)) {
            ++next.line;
            next.column = 0;
        } else {
            return point;
        }
        const Cell& cell = grid_.cell(next.line, next.column);
        if (is_word_separator(cell.character) && !has_flag(cell.flags, CellFlag::WideCharSpacer))
            return point;
        point = next;
    }
}

std::optional<GridRange> Term::selection_range(SelectionKind kind, GridPoint anchor, GridPoint head) const
{
    if (columns() == 0 || screen_lines() == 0)
        return std::nullopt;
    // Ordered first, so that dragging backwards selects the same range as dragging forwards.
    const GridPoint first = std::min(anchor, head);
    const GridPoint second = std::max(anchor, head);
    switch (kind) {
    case SelectionKind::Simple:
        return GridRange { first, second };
    case SelectionKind::Semantic:
        return GridRange { word_start(first), word_end(second) };
    case SelectionKind::Lines: {
        // Grows the range over whole wrapped lines: if row 3 wraps into row 4, a click in row 4
        // selects both. The search stops at the oldest row of the history and at the last row of
        // the screen.
        int start = first.line;
        while (start > -history_size() && wraps(start - 1))
            --start;
        int end = second.line;
        while (end + 1 < screen_lines() && wraps(end))
            ++end;
        return GridRange { { start, 0 }, { end, columns() - 1 } };
    }
    }
    return std::nullopt;
}

} // namespace terminal::core
