// Text shaping on QTextLayout.

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "gui/platform/qt_types.h"
#include "gui/scene.h"
#include "gui/text_system.h"
#include "gui/window.h"

namespace gui {

namespace detail {

namespace {
// Bytes of the UTF-8 sequence starting with `lead`; invalid leads count as one byte (Qt
// turns each into one replacement character).
std::size_t sequence_length(unsigned char lead)
{
    // Each mask keeps the high bits that mark a length: 0xC3 & 0xE0 is 0xC0, so two bytes. A
    // continuation byte such as 0xA9 matches no pattern and falls through to one.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}
} // namespace

// Walks the UTF-8 text once and fills both maps. For "aé😀" (1, 2 and 4 bytes; 1, 1 and 2 units)
// utf8_to_utf16 becomes 0, 1, -1, 2, -1, -1, -1, 4 and utf16_to_utf8 becomes 0, 1, 3, 3, 7.
void TextLayoutData::ensure_maps() const
{
    // A built map has at least one entry, even for empty text, so an empty vector can only mean
    // "not built yet".
    if (!utf8_to_utf16.empty())
        return;
    utf8_to_utf16.assign(text.size() + 1, -1);
    utf16_to_utf8.assign(std::size_t(qtext.size()) + 1, text.size());
    std::size_t byte = 0;
    int unit = 0;
    while (byte < text.size()) {
        // A sequence cut off by the end of the text is shortened to the bytes that are left, so
        // `byte` ends exactly at text.size().
        std::size_t len = std::min(sequence_length(static_cast<unsigned char>(text[byte])), text.size() - byte);
        utf8_to_utf16[byte] = unit;
        // Four-byte sequences lie beyond U+FFFF and take a surrogate pair in UTF-16; both halves
        // map back to the character's first byte.
        int units = len == 4 ? 2 : 1;
        // For malformed UTF-8 this count can differ from the number of units Qt produced, hence
        // the bound here and the clamp on the end entry.
        for (int u = 0; u < units && std::size_t(unit + u) < utf16_to_utf8.size(); ++u)
            utf16_to_utf8[std::size_t(unit + u)] = byte;
        byte += len;
        unit += units;
    }
    utf8_to_utf16[text.size()] = std::min<int>(unit, int(qtext.size()));
}

// Moves a byte index inside a character forward: in "aéb", byte 2 is the second half of "é", so
// the result is the unit of "b", 2. The entry for text.size() is never -1, so the returned value
// is always a real position.
int TextLayoutData::utf16_at_or_after(std::size_t byte) const
{
    ensure_maps();
    if (byte >= text.size())
        return int(qtext.size());
    while (byte < text.size() && utf8_to_utf16[byte] < 0)
        ++byte;
    return utf8_to_utf16[byte];
}

// Positions outside the text clamp to its ends. The second half of a surrogate pair gives the
// first byte of its character, so the result does not split a well-formed character.
std::size_t TextLayoutData::utf8_of(int utf16) const
{
    ensure_maps();
    if (utf16 <= 0)
        return 0;
    if (utf16 >= int(qtext.size()))
        return text.size();
    return utf16_to_utf8[std::size_t(utf16)];
}

} // namespace detail

namespace {

using detail::TextLayoutData;

QFont make_font(const TextSystem& system, const Font& font, float size)
{
    QFont qfont(QString::fromStdString(system.resolve_family(font.family)));
    // Qt takes whole pixel sizes above zero, so 13.5 becomes 14 and anything that rounds below 1
    // becomes 1.
    qfont.setPixelSize(std::max(1, int(std::lround(size))));
    qfont.setWeight(QFont::Weight(int(font.weight)));
    qfont.setItalic(font.italic);
    return qfont;
}

// Fonts made once per family, weight, slant and pixel size and then shared, instead of
// anew for every run of every layout: a layout of many styled runs (links) spent a tenth
// of its time making them.
class FontTable {
public:
    // The key rounds the size exactly as make_font does, so 13.6 and 14.2 share the 14-pixel font.
    // It holds the family as requested, not as resolved, so the table must be cleared when the
    // family mapping changes.
    const QFont& get(const TextSystem& system, const Font& font, float size)
    {
        std::string key = font.family;
        key += char(int(font.weight) / 100);
        key += char(font.italic);
        key += std::to_string(std::max(1, int(std::lround(size))));
        auto found = fonts_.find(key);
        if (found == fonts_.end())
            found = fonts_.emplace(std::move(key), make_font(system, font, size)).first;
        return found->second;
    }
    void clear() { fonts_.clear(); }

private:
    // References into an unordered_map survive rehashing, so a font returned by get() stays valid
    // until clear().
    std::unordered_map<std::string, QFont> fonts_;
};

QTextCharFormat make_format(const TextSystem& system, FontTable& fonts, const TextRun& run, float size)
{
    QTextCharFormat format;
    // The font goes in first because setFont also writes the underline and strike-out properties;
    // set earlier, the decorations below would be overwritten.
    format.setFont(fonts.get(system, run.font, size));
    format.setForeground(detail::to_qcolor(run.color));
    if (run.background)
        format.setBackground(detail::to_qcolor(*run.background));
    if (run.underline) {
        format.setUnderlineStyle(
            run.underline->wavy ? QTextCharFormat::WaveUnderline : QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(detail::to_qcolor(run.underline->color.value_or(run.color)));
    }
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    return format;
}

// UTF-16 length of `bytes` of UTF-8 starting at `text`.
int utf16_length(std::string_view text)
{
    int units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1
            : (lead & 0xE0) == 0xC0   ? 2
            : (lead & 0xF0) == 0xE0   ? 3
            : (lead & 0xF8) == 0xF0   ? 4
                                      : 1;
        // Counts units the same way as ensure_maps, so format ranges and index maps agree: "é😀" is
        // 1 + 2 = 3.
        units += len == 4 ? 2 : 1;
        // A sequence cut off at the end may carry `i` past the size, which simply ends the loop.
        i += len;
    }
    return units;
}

// Builds the layout behind both ShapedLine and WrappedText: turns byte-length runs into UTF-16
// format ranges, lets Qt fill one line after another, places the lines, then records the
// measurements. It runs on a cache miss, so every argument that affects the result must also be
// part of cache_key.
std::shared_ptr<TextLayoutData> build_layout(const TextSystem& system, FontTable& fonts, std::string_view text,
    float font_size, std::span<const TextRun> runs, bool wrapped, std::optional<float> wrap_width, float line_height,
    TextAlign align)
{
    auto data = std::make_shared<TextLayoutData>();
    data->text = std::string(text);
    data->qtext = detail::to_qstring(text);
    // QTextLayout breaks lines at U+2028, not at '\n'. Both are one UTF-16 unit and `text` keeps
    // its '\n', so the index maps still line up.
    if (wrapped)
        data->qtext.replace(QChar('\n'), QChar::LineSeparator);
    data->runs.assign(runs.begin(), runs.end());
    data->font_size = font_size;
    data->line_height = line_height;
    data->wrapped = wrapped;

    TextRun base = runs.empty() ? TextRun {} : runs.front();
    data->layout = std::make_unique<QTextLayout>(data->qtext, fonts.get(system, base.font, font_size));
    QList<QTextLayout::FormatRange> formats;
    std::size_t byte = 0;
    int unit = 0;
    for (std::size_t i = 0; i < runs.size() && byte < text.size(); ++i) {
        // Runs count bytes while Qt's ranges count UTF-16 units, so two offsets advance together.
        // For "née" with runs of 3 and 1 bytes, the ranges are {0, 2} and {2, 1}. A run reaching
        // past the text is cut to what is left.
        std::size_t len = std::min(runs[i].len, text.size() - byte);
        if (i + 1 == runs.size())
            len = text.size() - byte; // the last run covers any tail
        int units = utf16_length(text.substr(byte, len));
        formats.append({ unit, units, make_format(system, fonts, runs[i], font_size) });
        byte += len;
        unit += units;
    }
    data->layout->setFormats(formats);

    QTextOption option;
    option.setUseDesignMetrics(true);
    // Without a wrap width, wrapped text still starts a new line at each line separator.
    if (!wrapped || !wrap_width)
        option.setWrapMode(QTextOption::NoWrap);
    else if (*wrap_width <= 0)
        option.setWrapMode(QTextOption::WordWrap); // min-content: break between words only
    else
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    data->layout->setTextOption(option);

    // A limit of 0 makes every word overflow its line, so each break opportunity is taken and
    // max_width ends up as the widest unbreakable piece. Text that must not wrap gets a limit too
    // large to matter.
    const float limit = wrapped && wrap_width ? std::max(0.f, *wrap_width) : 1e7f;
    data->layout->beginLayout();
    int index = 0;
    float max_width = 0;
    std::vector<QTextLine> lines;
    for (;;) {
        QTextLine line = data->layout->createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line with text, so it has to come before the line is
        // measured and before the next createLine, which continues where this line stopped.
        line.setLineWidth(limit);
        if (wrapped) {
            float glyph_height = float(line.ascent() + line.descent());
            // Rows keep a fixed pitch whatever fonts they contain, with the glyphs centred in the
            // row: at line_height 20 and a glyph height of 16, row 2 is placed at 40 + 2 = 42.
            line.setPosition(QPointF(0, index * line_height + (line_height - glyph_height) / 2));
        } else {
            line.setPosition(QPointF(0, 0));
        }
        max_width = std::max(max_width, float(line.naturalTextWidth()));
        lines.push_back(line);
        ++index;
    }
    data->layout->endLayout();
    // Alignment waits until the natural widths are known. In a width of 100, a line of 60 moves by
    // 20 when centred and by 40 otherwise; a line wider than the box has negative slack and stays
    // at 0. `width` below remains the widest natural width, without this shift.
    if (wrapped && wrap_width && *wrap_width > 0 && align != TextAlign::Left) {
        for (auto& line : lines) {
            float slack = *wrap_width - float(line.naturalTextWidth());
            float dx = align == TextAlign::Center ? slack / 2 : slack;
            line.setPosition(QPointF(std::max(0.f, dx), line.position().y()));
        }
    }
    data->width = max_width;
    // The ink is collected after alignment, so the bounds cover the lines where they finally
    // stand.
    QRectF ink;
    for (const auto& line : lines)
        ink |= line.naturalTextRect();
    // Glyphs may overhang their advance (italics) and decorations sit below the text.
    const float margin = font_size / 2;
    data->paint_bounds = ink.adjusted(-margin, -margin, margin, margin);
    if (!lines.empty()) {
        data->ascent = float(lines.front().ascent());
        data->descent = float(lines.front().descent());
    } else {
        // With no line to measure, the metrics of the base font give the ascent and descent.
        QFontMetricsF metrics(fonts.get(system, base.font, font_size));
        data->ascent = float(metrics.ascent());
        data->descent = float(metrics.descent());
    }
    // Wrapped text is at least one row high; three rows at 20 give 60.
    data->height = wrapped ? float(std::max<std::size_t>(1, lines.size())) * line_height : data->ascent + data->descent;
    return data;
}

void append_float(std::string& key, float v)
{
    // The raw bytes keep the exact value, so two widths that differ by less than a printed digit
    // still get different keys.
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    key.append(bytes, sizeof v);
}

void append_color(std::string& key, const Hsla& c)
{
    append_float(key, c.h), append_float(key, c.s), append_float(key, c.l), append_float(key, c.a);
}

// Packs all inputs of build_layout into one string. Colours and decorations belong in it because
// the layout's formats carry them, so recoloured text is a new entry. `kind` keeps single lines
// apart from wrapped text with the same content.
std::string cache_key(char kind, std::string_view text, float font_size, std::span<const TextRun> runs,
    std::optional<float> width, float line_height, TextAlign align)
{
    std::string key;
    key.reserve(text.size() + 64);
    key += kind;
    append_float(key, font_size);
    // No wrap width is stored as -1, which keeps it apart from a width of 0, the min-content case.
    append_float(key, width.value_or(-1));
    append_float(key, line_height);
    key += char(align);
    for (const auto& run : runs) {
        key += std::to_string(run.len);
        key += run.font.family;
        key += char(int(run.font.weight) / 100);
        key += char(run.font.italic);
        append_color(key, run.color);
        if (run.background)
            append_color(key, *run.background);
        key += run.underline ? (run.underline->wavy ? 'w' : 'u') : '-';
        if (run.underline && run.underline->color)
            append_color(key, *run.underline->color);
        key += run.strikethrough ? 's' : '-';
        key += '\x1f';
    }
    key += '\x1e';
    key += text;
    return key;
}

} // namespace

// One table stamped with the frame that last used each entry, so an entry used every
// frame is neither copied nor rehashed from frame to frame.
struct TextSystem::Cache {
    // `used` is the number of the last frame that asked for the entry; finish_frame compares it
    // with the current one.
    struct Entry {
        std::shared_ptr<const TextLayoutData> data;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::string, Entry> entries;
    std::uint64_t frame = 1;
    FontTable fonts;
    // Running totals that neither clear() nor finish_frame() resets. looked_up_bytes grows on hits
    // and misses, `made` and `bytes` on misses alone.
    Stats stats;

    // Returns the stored layout and stamps it with the current frame, or calls `build` on a miss.
    // The result is shared, so a ShapedLine or WrappedText that still holds it keeps it alive
    // after the entry is dropped.
    template<typename Build>
    std::shared_ptr<const TextLayoutData> get(std::string key, std::size_t text_bytes, Build&& build)
    {
        stats.looked_up_bytes += text_bytes;
        if (auto found = entries.find(key); found != entries.end()) {
            found->second.used = frame;
            return found->second.data;
        }
        std::shared_ptr<const TextLayoutData> data = build();
        ++stats.made;
        stats.bytes += data->text.size();
        entries.emplace(std::move(key), Entry { data, frame });
        return data;
    }
    void clear()
    {
        entries.clear();
        fonts.clear();
    }
    // Keeps what the finished frame used: the next frame can reuse it.
    void finish_frame()
    {
        // The sweep must come before the increment: at the end of frame 5, entries stamped 5 stay
        // and older ones go. After the increment, every entry would count as old.
        std::erase_if(entries, [this](const auto& entry) { return entry.second.used < frame; });
        ++frame;
    }
};

TextSystem::TextSystem()
    : cache_(std::make_unique<Cache>())
{
}

TextSystem::~TextSystem() = default;

// An empty name means the UI family. Names other than the generic ones pass through unchanged.
std::string TextSystem::resolve_family(std::string_view family) const
{
    if (family.empty() || family == kUiFontFamily)
        return ui_family_;
    if (family == kMonospaceFontFamily || family == "monospace")
        return monospace_family_;
    return std::string(family);
}

void TextSystem::set_family_mapping(std::string ui_family, std::string monospace_family)
{
    ui_family_ = std::move(ui_family);
    monospace_family_ = std::move(monospace_family);
    // Cached layouts and fonts are keyed by the requested family name, so after a new mapping they
    // would still be found but show the old fonts.
    cache_->clear();
}

void TextSystem::finish_frame()
{
    cache_->finish_frame();
}

TextSystem::Stats TextSystem::stats() const
{
    return cache_->stats;
}

// A single line has no wrap width, pitch or alignment; the key and the builder must be given the
// same fixed values for these. The lambda runs within get(), so the references it captures are
// still valid.
ShapedLine TextSystem::shape_line(std::string_view text, float font_size, std::span<const TextRun> runs)
{
    auto data = cache_->get(cache_key('l', text, font_size, runs, std::nullopt, 0, TextAlign::Left), text.size(), [&] {
        return build_layout(*this, cache_->fonts, text, font_size, runs, false, std::nullopt, 0, TextAlign::Left);
    });
    return ShapedLine(std::move(data));
}

WrappedText TextSystem::layout_wrapped(std::string_view text, float font_size, std::span<const TextRun> runs,
    std::optional<float> wrap_width, float line_height, TextAlign align)
{
    auto data = cache_->get(cache_key('w', text, font_size, runs, wrap_width, line_height, align), text.size(), [&] {
        return build_layout(*this, cache_->fonts, text, font_size, runs, true, wrap_width, line_height, align);
    });
    return WrappedText(std::move(data));
}

// Returns the full line if it fits; otherwise cuts at a character boundary and shapes the
// shortened string with the ellipsis as a line of its own. The text() and indexes of that result
// refer to the cut string, not to the input. If max_width is smaller than the ellipsis, `room` is
// 0 and the ellipsis alone is returned, wider than asked.
ShapedLine TextSystem::shape_truncated(
    std::string_view text, float font_size, const TextRun& style, float max_width, TextOverflow overflow)
{
    TextRun run = style;
    run.len = text.size();
    ShapedLine full = shape_line(text, font_size, std::span<const TextRun>(&run, 1));
    // The small tolerance keeps float rounding from truncating text that was given exactly its own
    // width.
    if (full.width() <= max_width + 0.01f)
        return full;
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    run.len = kEllipsis.size();
    float ellipsis = shape_line(kEllipsis, font_size, std::span<const TextRun>(&run, 1)).width();
    float room = std::max(0.f, max_width - ellipsis);
    // Continuation bytes have the form 10xxxxxx; any other byte starts a character, and the end of
    // the text counts as a boundary.
    auto is_boundary
        = [&](std::size_t i) { return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80; };
    std::string cut;
    if (overflow == TextOverflow::EllipsisEnd) {
        // The closest edge may lie beyond the room: with edges at 45 and 53 and a room of 50, 53
        // is nearer, so the loop steps back to 45. The inner loop moves at least one byte and then
        // on to a boundary, so a character is dropped whole.
        std::size_t end = full.closest_index_for_x(room);
        while (end > 0 && full.x_for_index(end) > room)
            do
                --end;
            while (end > 0 && !is_boundary(end));
        cut = std::string(text.substr(0, end)) + std::string(kEllipsis);
    } else {
        // The mirror case keeps the tail: with a width of 200 and a room of 50 it looks near x =
        // 150, then moves `start` forward until the tail fits.
        std::size_t start = full.closest_index_for_x(full.width() - room);
        while (start < text.size() && full.width() - full.x_for_index(start) > room)
            do
                ++start;
            while (start < text.size() && !is_boundary(start));
        cut = std::string(kEllipsis) + std::string(text.substr(start));
    }
    run.len = cut.size();
    return shape_line(cut, font_size, std::span<const TextRun>(&run, 1));
}

float TextSystem::em_advance(const Font& font, float font_size)
{
    // Uses the rounded pixel size like the layouts do, so a font_size of 13.4 is measured at 13.
    QFontMetricsF metrics(cache_->fonts.get(*this, font, font_size));
    return float(metrics.horizontalAdvance(QChar('m')));
}

// ---- shaped lines ----

ShapedLine::ShapedLine(std::shared_ptr<const TextLayoutData> data)
    : data_(std::move(data))
{
}

const std::string& ShapedLine::text() const
{
    // The function returns a reference, so a line without data needs a string that outlives the
    // call.
    static const std::string empty;
    return data_ ? data_->text : empty;
}

float ShapedLine::width() const
{
    return data_ ? data_->width : 0;
}
float ShapedLine::ascent() const
{
    return data_ ? data_->ascent : 0;
}
float ShapedLine::descent() const
{
    return data_ ? data_->descent : 0;
}
float ShapedLine::font_size() const
{
    return data_ ? data_->font_size : 0;
}

// An index at or past the end gives the full width; one inside a character gives the x of the next
// character boundary.
float ShapedLine::x_for_index(std::size_t index) const
{
    if (!data_ || index >= data_->text.size())
        return width();
    if (data_->layout->lineCount() == 0)
        return 0;
    int position = data_->utf16_at_or_after(index);
    return float(data_->layout->lineAt(0).cursorToX(position));
}

// Picks the nearest edge between characters, as a caret needs, and clamps to the start or end of
// the text outside the line.
std::size_t ShapedLine::closest_index_for_x(float x) const
{
    if (!data_ || x <= 0 || data_->layout->lineCount() == 0)
        return 0;
    if (x >= width())
        return data_->text.size();
    int position = data_->layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return data_->utf8_of(position);
}

// Hit test for the character under x, with nothing outside [0, width). For a character spanning 10
// to 20, x = 18 gives that character's index, while closest_index_for_x gives the edge at 20.
std::optional<std::size_t> ShapedLine::index_for_x(float x) const
{
    if (!data_ || x < 0 || x >= width() || data_->layout->lineCount() == 0)
        return std::nullopt;
    int position = data_->layout->lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter);
    return data_->utf8_of(position);
}

void ShapedLine::paint(Point origin, float line_height, Window& window) const
{
    if (!data_ || data_->text.empty())
        return;
    // `origin` is the top of the row. With a line_height of 24 and a text height of 16, the text
    // starts 4 lower, which centres it.
    float offset = (line_height - (data_->ascent + data_->descent)) / 2;
    TextPrimitive primitive { data_, { origin.x, origin.y + offset }, data_->text,
        data_->runs.empty() ? black() : data_->runs.front().color };
    window.paint_text(primitive);
}

// ---- wrapped text ----

WrappedText::WrappedText(std::shared_ptr<const TextLayoutData> data)
    : data_(std::move(data))
{
}

const std::string& WrappedText::text() const
{
    static const std::string empty;
    return data_ ? data_->text : empty;
}

Size WrappedText::size() const
{
    return data_ ? Size { data_->width, data_->height } : Size {};
}
std::size_t WrappedText::line_count() const
{
    return data_ ? std::size_t(data_->layout->lineCount()) : 0;
}
float WrappedText::line_height() const
{
    return data_ ? data_->line_height : 0;
}

std::optional<std::size_t> WrappedText::index_for_point(Point point) const
{
    // Rejecting a line height of 0 or less also protects the division below.
    if (!data_ || point.y < 0 || data_->line_height <= 0)
        return std::nullopt;
    // Rows have a fixed pitch, so a division finds the row: y = 45 at a pitch of 20 is row 2.
    int line_index = int(point.y / data_->line_height);
    if (line_index >= data_->layout->lineCount())
        return std::nullopt;
    QTextLine line = data_->layout->lineAt(line_index);
    // Centred or right-aligned rows start at their own x, so the blank space on either side of a
    // row's text is no hit.
    float left = float(line.position().x());
    if (point.x < left || point.x >= left + float(line.naturalTextWidth()))
        return std::nullopt;
    int position = line.xToCursor(point.x, QTextLine::CursorOnCharacter);
    return data_->utf8_of(position);
}

// Unlike index_for_point this always gives an index: 0 above the first row, the end of the text
// below the last, and otherwise the nearest edge in the row.
std::size_t WrappedText::closest_index_for_point(Point point) const
{
    if (!data_ || data_->layout->lineCount() == 0 || data_->line_height <= 0)
        return 0;
    if (point.y < 0)
        return 0;
    int line_index = int(point.y / data_->line_height);
    if (line_index >= data_->layout->lineCount())
        return data_->text.size();
    QTextLine line = data_->layout->lineAt(line_index);
    int position = line.xToCursor(point.x, QTextLine::CursorBetweenCharacters);
    return data_->utf8_of(position);
}

// Gives the x of the character and the top of its row, not of its glyphs: row 2 at a pitch of 20
// has y = 40. An index past the end is treated as the end of the text.
Point WrappedText::position_for_index(std::size_t index) const
{
    if (!data_ || data_->layout->lineCount() == 0)
        return {};
    int position = data_->utf16_at_or_after(index);
    int line_index = data_->layout->lineForTextPosition(position).lineNumber();
    if (line_index < 0)
        line_index = data_->layout->lineCount() - 1;
    QTextLine line = data_->layout->lineAt(line_index);
    return { float(line.cursorToX(position)), float(line_index) * data_->line_height };
}

void WrappedText::paint(Point origin, Window& window) const
{
    if (!data_ || data_->text.empty())
        return;
    // The origin needs no vertical offset as in ShapedLine::paint, because build_layout has
    // already centred each line in its row.
    TextPrimitive primitive { data_, origin, data_->text, data_->runs.empty() ? black() : data_->runs.front().color };
    window.paint_text(primitive);
}

} // namespace gui
