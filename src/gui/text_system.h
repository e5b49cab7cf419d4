#pragma once

// Text shaping. A `ShapedLine` is one line of text without wrapping; a `WrappedText` is
// a paragraph broken into lines at a width. Both answer positions by UTF-8 byte index and
// paint through the window's scene. Shaping results are cached for two frames.
//
// Font families: ".SystemUIFont" (the UI font) and "Menlo" (the monospace font) map to
// installed families; other names are used as given, with fallback for missing glyphs.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/style.h"

namespace gui {

class Window;

namespace detail {
struct TextLayoutData;
}

struct Font {
    std::string family = kUiFontFamily;
    FontWeight weight = FontWeight::Normal;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

// Style of `len` bytes of text.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Hsla color = black();
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    bool operator==(const TextRun&) const = default;
};

// One run covering `text` in `style`.
TextRun run_for(const TextStyle& style, std::size_t len);

class ShapedLine {
public:
    ShapedLine() = default;
    explicit ShapedLine(std::shared_ptr<const detail::TextLayoutData> data);

    const std::string& text() const;
    std::size_t len() const { return text().size(); }
    float width() const;
    float ascent() const;
    float descent() const;
    float font_size() const;
    // x of the first glyph whose byte index is at or after `index`, or the width when
    // `index` is at or past the end.
    float x_for_index(std::size_t index) const;
    // The character boundary nearest to x (0 left of the text, len() right of it).
    std::size_t closest_index_for_x(float x) const;
    // The byte index of the character under x, or nothing outside the text.
    std::optional<std::size_t> index_for_x(float x) const;
    // Paints run backgrounds, glyphs, underlines and strikethroughs with the line box's
    // top-left at `origin`; the glyphs are centred vertically in `line_height`.
    void paint(Point origin, float line_height, Window& window) const;

    const std::shared_ptr<const detail::TextLayoutData>& data() const { return data_; }

private:
    std::shared_ptr<const detail::TextLayoutData> data_;
};

class WrappedText {
public:
    WrappedText() = default;
    explicit WrappedText(std::shared_ptr<const detail::TextLayoutData> data);

    const std::string& text() const;
    Size size() const;
    std::size_t line_count() const;
    float line_height() const;
    // Byte index of the character under `point` (relative to the layout's origin), or
    // nothing when the point is outside every line's text.
    std::optional<std::size_t> index_for_point(Point point) const;
    // The character boundary nearest to `point`, clamped into the text.
    std::size_t closest_index_for_point(Point point) const;
    // x of `index` and the top of its line.
    Point position_for_index(std::size_t index) const;
    void paint(Point origin, Window& window) const;

    const std::shared_ptr<const detail::TextLayoutData>& data() const { return data_; }

private:
    std::shared_ptr<const detail::TextLayoutData> data_;
};

class TextSystem {
public:
    TextSystem();
    ~TextSystem();

    // `runs` cover `text` (their lengths add up to its size; a missing tail takes the
    // last run's style).
    ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);
    // Breaks at `wrap_width` (no breaking when absent) at word boundaries, else anywhere.
    WrappedText layout_wrapped(std::string_view text, float font_size, std::span<const TextRun> runs,
        std::optional<float> wrap_width, float line_height, TextAlign align = TextAlign::Left);
    // Single line cut to `max_width` with "…" at the end or the start (whole text when it
    // fits).
    ShapedLine shape_truncated(
        std::string_view text, float font_size, const TextRun& style, float max_width, TextOverflow overflow);

    // Advance of "m" in `font` at `font_size`.
    float em_advance(const Font& font, float font_size);
    // The installed family a requested name maps to.
    std::string resolve_family(std::string_view family) const;
    void set_family_mapping(std::string ui_family, std::string monospace_family);

    // Ends a frame: entries unused for two frames are dropped.
    void finish_frame();

    // The shapes and layouts made so far (not found in the cache) and the bytes of text
    // they held, and the bytes of text looked up, found or not: what frames cost in
    // shaping and in cache keys, which tests bound.
    struct Stats {
        std::size_t made = 0;
        std::size_t bytes = 0;
        std::size_t looked_up_bytes = 0;
    };
    [[nodiscard]] Stats stats() const;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
    std::string ui_family_ = "DejaVu Sans";
    std::string monospace_family_ = "DejaVu Sans Mono";
};

} // namespace gui
