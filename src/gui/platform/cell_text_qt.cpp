// Rasterises lines of cell text from glyph coverage masks kept between frames. Each mask
// is drawn once by Qt at one of the quarter-pixel offsets Qt itself places glyphs at, so a
// copied glyph has the pixels Qt would have drawn; painting a line is then a blend per
// glyph, without the text layout, formats and fonts Qt builds for every drawn line.

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/cell_text.h"
#include "gui/executor.h"
#include "gui/platform/painter_qt.h"
#include "gui/platform/qt_types.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "platform/unicode/utf8.h"

namespace gui {

namespace {

// Masks of this many glyph placements at most; past it the cache starts again, so output
// naming every character there is cannot grow it without bound.
constexpr std::size_t kMaxMasks = 16384;

std::uint32_t float_bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

QFont qfont_for(const Font& font, float font_size)
{
    QFont qfont(QString::fromStdString(font.family));
    qfont.setPixelSize(std::max(1, int(std::lround(font_size))));
    qfont.setWeight(QFont::Weight(int(font.weight)));
    qfont.setItalic(font.italic);
    return qfont;
}

// A glyph's coverage (or, for a colour glyph, its premultiplied pixels) at one placement,
// relative to the whole device pixel the pen is in.
struct Mask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool colored = false;
    std::vector<std::uint8_t> alpha; // width × height, when not coloured
    std::vector<std::uint32_t> pixels; // width × height, when coloured
};

// A line under or through a run: a rectangle filled, or, when `wave` is not empty, a wave
// stroked `width` wide through its points (a start, then control and end point pairs). The
// wave is kept as points, not a path: a path caches what it draws inside itself, so one
// path shared by threads painting bands is not safe to draw.
struct CellDecoration {
    QRectF rect;
    QColor color;
    std::vector<QPointF> wave;
    float width = 1;
};

} // namespace

// What painting a line of cell text onto a 32-bit image needs, looked up.
struct ResolvedCellText {
    struct Placement {
        const Mask* mask = nullptr;
        int x = 0; // the pen's device pixel
        int y = 0;
        std::uint32_t color = 0; // premultiplied
    };
    std::vector<Placement> glyphs;
    std::vector<CellDecoration> decorations;
    float scale = 1;
    QPointF offset;
};

namespace {

struct MaskKey {
    std::uint32_t font = 0;
    char32_t character = 0;
    std::uint32_t quarter = 0; // horizontal offset in quarter device pixels
    std::uint32_t y_fraction = 0; // vertical offset in 1/64 device pixels
    std::uint32_t scale = 0; // bits of the device scale
    bool operator==(const MaskKey&) const = default;
};

struct MaskKeyHash {
    std::size_t operator()(const MaskKey& key) const
    {
        std::uint64_t h = (std::uint64_t(key.font) << 40) ^ (std::uint64_t(key.character) << 8) ^ key.quarter
            ^ (std::uint64_t(key.y_fraction) << 2) ^ (std::uint64_t(key.scale) * 0x9e3779b97f4a7c15ull);
        h ^= h >> 29;
        return std::size_t(h * 0xbf58476d1ce4e5b9ull);
    }
};

// The glyph a character has in a font, or in the font Qt falls back to for it.
struct Glyph {
    QRawFont font;
    quint32 index = 0;
    float advance = 0;
    bool found = false;
};

class GlyphCache {
public:
    // A small number naming `font` at `size`; fonts are few, so a list is enough.
    std::uint32_t font_id(const Font& font, float size)
    {
        // The family last: the fonts of one line mostly differ in weight and slant only.
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].size == size && fonts_[i].font.weight == font.weight && fonts_[i].font.italic == font.italic
                && fonts_[i].font.family == font.family)
                return std::uint32_t(i);
        fonts_.push_back({ font, size, qfont_for(font, size), {} });
        fonts_.back().raw = QRawFont::fromFont(fonts_.back().qfont);
        return std::uint32_t(fonts_.size() - 1);
    }

    const Glyph& glyph(std::uint32_t font, char32_t character)
    {
        const std::uint64_t key = (std::uint64_t(font) << 32) | character;
        if (auto found = glyphs_.find(key); found != glyphs_.end())
            return found->second;
        if (glyphs_.size() >= kMaxMasks)
            clear();
        return glyphs_.emplace(key, resolve(fonts_[font], character)).first->second;
    }

    const Mask& mask(const MaskKey& key, const Glyph& glyph, float scale)
    {
        if (auto found = masks_.find(key); found != masks_.end())
            return found->second;
        if (masks_.size() >= kMaxMasks) {
            masks_.clear();
            tables_.clear();
            ++generation_;
        }
        return masks_.emplace(key, render(glyph, key, scale)).first->second;
    }

    const QFont& qfont(std::uint32_t font) const { return fonts_[font].qfont; }
    // Counts the times masks were dropped: pointers to masks taken before a change of it
    // dangle.
    std::uint64_t generation() const { return generation_; }

    // The mask of an ASCII character through a table, without hashing: the same few
    // hundred placements make up most screens.
    struct AsciiEntry {
        const Mask* mask = nullptr;
        const Glyph* glyph = nullptr;
    };
    const AsciiEntry& ascii_mask(const MaskKey& key, float scale)
    {
        if (key.y_fraction != table_y_fraction_ || key.scale != table_scale_) {
            tables_.clear();
            table_y_fraction_ = key.y_fraction;
            table_scale_ = key.scale;
        }
        const std::size_t slot = std::size_t(key.font) * 4 + key.quarter;
        if (slot < tables_.size() && tables_[slot][key.character].mask)
            return tables_[slot][key.character];
        // Either call may start the caches again, tables included.
        const Glyph& found = glyph(key.font, key.character);
        const Mask& rendered = mask(key, found, scale);
        if (slot >= tables_.size())
            tables_.resize(slot + 1);
        tables_[slot][key.character] = { &rendered, &found };
        return tables_[slot][key.character];
    }

private:
    struct FontEntry {
        Font font;
        float size = 0;
        QFont qfont;
        QRawFont raw;
    };

    void clear()
    {
        glyphs_.clear();
        masks_.clear();
        tables_.clear();
        ++generation_;
    }

    static Glyph resolve(const FontEntry& entry, char32_t character)
    {
        const QString text = QString::fromUcs4(&character, 1);
        QRawFont font = entry.raw;
        quint32 index = 0;
        if (font.isValid()) {
            const QList<quint32> indexes = font.glyphIndexesForString(text);
            if (indexes.size() == 1)
                index = indexes.front();
        }
        if (index == 0) {
            // Not in the font: shape the character alone to find the font Qt falls back to.
            QTextLayout layout(text, entry.qfont);
            QTextOption option;
            option.setUseDesignMetrics(true);
            layout.setTextOption(option);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty())
                return {};
            font = runs.front().rawFont();
            index = runs.front().glyphIndexes().front();
        }
        const QList<QPointF> advances
            = font.advancesForGlyphIndexes(QList<quint32> { index }, QRawFont::UseDesignMetrics);
        return { font, index, advances.isEmpty() ? 0.f : float(advances.front().x()), true };
    }

    static Mask render(const Glyph& glyph, const MaskKey& key, float scale)
    {
        Mask mask;
        if (!glyph.found)
            return mask;
        const QRectF box = glyph.font.boundingRect(glyph.index);
        if (box.isEmpty())
            return mask;
        constexpr int kPad = 2; // antialiasing reaches a little past the outline's box
        mask.left = int(std::floor(box.left() * scale)) - kPad;
        mask.top = int(std::floor(box.top() * scale)) - kPad;
        mask.width = int(std::ceil(box.right() * scale)) + kPad + 1 - mask.left;
        mask.height = int(std::ceil(box.bottom() * scale)) + kPad + 1 - mask.top;
        QImage image(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            painter.setPen(Qt::white);
            painter.setTransform(QTransform(scale, 0, 0, scale, -mask.left, -mask.top));
            QGlyphRun run;
            run.setRawFont(glyph.font);
            run.setGlyphIndexes({ glyph.index });
            run.setPositions({ QPointF(float(key.quarter) / 4 / scale, float(key.y_fraction) / 64 / scale) });
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        // Kept only where the glyph has pixels: blending costs as much per empty pixel.
        QRect ink;
        for (int y = 0; y < mask.height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < mask.width; ++x) {
                const QRgb pixel = line[x];
                if (pixel != 0)
                    ink |= QRect(x, y, 1, 1);
                // White drawn in coverage has every channel equal to alpha; anything else is
                // a glyph with colours of its own.
                const int a = qAlpha(pixel);
                mask.colored = mask.colored || qRed(pixel) != a || qGreen(pixel) != a || qBlue(pixel) != a;
            }
        }
        if (ink.isEmpty())
            return {};
        mask.left += ink.left();
        mask.top += ink.top();
        // Coverage rows are padded with zero coverage to whole groups of four, which blend
        // four at a time and leave the pixels below as they were.
        mask.width = mask.colored ? ink.width() : (ink.width() + 3) / 4 * 4;
        mask.height = ink.height();
        const std::size_t count = std::size_t(mask.width) * std::size_t(mask.height);
        if (mask.colored)
            mask.pixels.reserve(count);
        else
            mask.alpha.reserve(count);
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = ink.left(); x <= ink.right(); ++x) {
                if (mask.colored)
                    mask.pixels.push_back(line[x]);
                else
                    mask.alpha.push_back(std::uint8_t(qAlpha(line[x])));
            }
            if (!mask.colored)
                mask.alpha.resize(mask.alpha.size() + std::size_t(mask.width - ink.width()), 0);
        }
        return mask;
    }

    std::vector<FontEntry> fonts_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::unordered_map<MaskKey, Mask, MaskKeyHash> masks_;
    std::vector<std::array<AsciiEntry, 128>> tables_; // by font × 4 + quarter, then character
    std::uint32_t table_y_fraction_ = 0;
    std::uint32_t table_scale_ = 0;
    std::uint64_t generation_ = 0;
};

// Used on the UI thread only; fonts must go before the application does.
GlyphCache* the_glyph_cache = nullptr;

GlyphCache& glyph_cache()
{
    if (!the_glyph_cache) {
        the_glyph_cache = new GlyphCache;
        qAddPostRoutine([] {
            delete the_glyph_cache;
            the_glyph_cache = nullptr;
        });
    }
    return *the_glyph_cache;
}

// x · a / 255 for each channel, rounded as Qt rounds it.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// (x · a + y · b) / 255 for each channel, rounded as Qt rounds it.
inline std::uint32_t interpolate_255(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b)
{
    std::uint32_t t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Blends an opaque `color` at `coverage` into dest[column, end) four pixels at a time, as
// `interpolate_255` does one at a time (its rounding gives the destination back exactly
// where the coverage is 0 and the colour where it is 255); returns the first column left.
int blend_opaque_fours(std::uint32_t* dest, int column, int end, const std::uint8_t* coverage, std::uint32_t color)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
    const __m128i colors = _mm_set1_epi32(int(color));
    for (; column + 4 <= end; column += 4, coverage += 4) {
        std::uint32_t four;
        std::memcpy(&four, coverage, sizeof four);
        if (four == 0)
            continue;
        auto* target = reinterpret_cast<__m128i*>(dest + column);
        if (four == 0xffffffffu) {
            _mm_storeu_si128(target, colors);
            continue;
        }
        __m128i alpha = _mm_cvtsi32_si128(int(four));
        alpha = _mm_unpacklo_epi8(alpha, alpha);
        alpha = _mm_unpacklo_epi16(alpha, alpha); // each coverage in its pixel's four bytes
        const __m128i pixels = _mm_loadu_si128(target);
        auto mix = [&](__m128i a, __m128i d) {
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(color16, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
            t = _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half);
            return _mm_srli_epi16(t, 8);
        };
        const __m128i low = mix(_mm_unpacklo_epi8(alpha, zero), _mm_unpacklo_epi8(pixels, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(alpha, zero), _mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(target, _mm_packus_epi16(low, high));
    }
#else
    (void)dest, (void)end, (void)coverage, (void)color;
#endif
    return column;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight pixels at a time, for processors with AVX2 (each 16-bit lane computes
// what `blend_opaque_fours` does, so the pixels are the same).
__attribute__((target("avx2"))) inline __m256i mix_eight(__m256i color16, __m256i a, __m256i d)
{
    const __m256i full = _mm256_set1_epi16(255);
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(color16, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(full, a)));
    t = _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(t, 8);
}

__attribute__((target("avx2"))) int blend_opaque_eights(
    std::uint32_t* dest, int column, int end, const std::uint8_t* coverage, std::uint32_t color)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colors = _mm256_set1_epi32(int(color));
    const __m256i color16 = _mm256_unpacklo_epi8(colors, zero);
    // Each pixel's coverage byte into all four of its bytes.
    const __m256i spread = _mm256_setr_epi8(
        0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    for (; column + 8 <= end; column += 8, coverage += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, coverage, sizeof eight);
        if (eight == 0)
            continue;
        auto* target = reinterpret_cast<__m256i*>(dest + column);
        if (eight == ~std::uint64_t(0)) {
            _mm256_storeu_si256(target, colors);
            continue;
        }
        const __m256i alpha = _mm256_shuffle_epi8(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage))), spread);
        const __m256i pixels = _mm256_loadu_si256(target);
        const __m256i low = mix_eight(color16, _mm256_unpacklo_epi8(alpha, zero), _mm256_unpacklo_epi8(pixels, zero));
        const __m256i high = mix_eight(color16, _mm256_unpackhi_epi8(alpha, zero), _mm256_unpackhi_epi8(pixels, zero));
        _mm256_storeu_si256(target, _mm256_packus_epi16(low, high));
    }
    return column;
}

bool has_avx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

int blend_opaque(std::uint32_t* dest, int column, int end, const std::uint8_t* coverage, std::uint32_t color)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_avx2()) {
        const int from = column;
        column = blend_opaque_eights(dest, column, end, coverage, color);
        coverage += column - from;
    }
#endif
    return blend_opaque_fours(dest, column, end, coverage, color);
}

// Blends `mask` in `color` (premultiplied) into `image` with the pen in pixel (x, y),
// inside `clip`.
void blend(QImage& image, const QRect& clip, const Mask& mask, int x, int y, std::uint32_t color)
{
    const QRect target = QRect(x + mask.left, y + mask.top, mask.width, mask.height).intersected(clip);
    if (target.isEmpty())
        return;
    const bool opaque = (color >> 24) == 0xff;
    auto* bits = const_cast<uchar*>(image.constBits()); // the painter holds the image unshared
    const qsizetype stride = image.bytesPerLine();
    for (int row = target.top(); row <= target.bottom(); ++row) {
        auto* dest = reinterpret_cast<std::uint32_t*>(bits + row * stride);
        const std::size_t from = std::size_t((row - y - mask.top) * mask.width + (target.left() - x - mask.left));
        if (mask.colored) {
            const std::uint32_t* source = mask.pixels.data() + from;
            for (int column = target.left(); column <= target.right(); ++column, ++source) {
                const std::uint32_t s = *source;
                if (s != 0)
                    dest[column] = s + byte_mul(dest[column], 255 - (s >> 24));
            }
            continue;
        }
        const std::uint8_t* coverage = mask.alpha.data() + from;
        int column = target.left();
        if (opaque)
            column = blend_opaque(dest, column, target.right() + 1, coverage, color);
        coverage += column - target.left();
        for (; column <= target.right(); ++column, ++coverage) {
            const std::uint32_t a = *coverage;
            if (a == 0)
                continue;
            if (opaque) {
                dest[column] = a == 255 ? color : interpolate_255(color, a, dest[column], 255 - a);
            } else {
                const std::uint32_t s = byte_mul(color, a);
                dest[column] = s + byte_mul(dest[column], 255 - (s >> 24));
            }
        }
    }
}

// Where glyph `glyph` of `line` puts its pen, relative to the row's left edge.
float pen_x(const CellTextLine& line, const CellGlyph& glyph, float glyph_advance)
{
    const float cells = glyph.wide ? 2.f : 1.f;
    const float x = float(glyph.column) * line.metrics.advance;
    // A glyph of another width (a fallback font's) is centred on its cells.
    if (std::abs(glyph_advance - line.metrics.advance) < 0.01f && !glyph.wide)
        return x;
    return x + (cells * line.metrics.advance - glyph_advance) / 2;
}

float baseline(const TextPrimitive& text)
{
    const auto& metrics = text.layout->cells->metrics;
    return text.origin.y + (text.layout->line_height - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent;
}

// The lines under and through runs of one style, with what they need of the fonts looked up.
void add_decorations(std::vector<CellDecoration>& out, const TextPrimitive& text, float base)
{
    const CellTextLine& line = *text.layout->cells;
    GlyphCache& cache = glyph_cache();
    for (std::size_t i = 0; i < line.glyphs.size();) {
        const CellGlyph& first = line.glyphs[i];
        std::size_t end = i + 1;
        std::uint32_t end_column = first.column + (first.wide ? 2 : 1);
        while (end < line.glyphs.size() && line.glyphs[end].style == first.style
            && line.glyphs[end].column == end_column) {
            end_column = line.glyphs[end].column + (line.glyphs[end].wide ? 2 : 1);
            ++end;
        }
        const CellTextStyle* style = first.style < line.styles.size() ? &line.styles[first.style] : nullptr;
        if (style && (style->underline || style->strikethrough)) {
            const QFontMetricsF metrics(cache.qfont(cache.font_id(style->font, line.font_size)));
            const float left = text.origin.x + float(first.column) * line.metrics.advance;
            const float right = text.origin.x + float(end_column) * line.metrics.advance;
            if (style->underline) {
                const QColor color = detail::to_qcolor(style->underline->color.value_or(style->color));
                const float thickness = std::max(style->underline->thickness, 1.f);
                const float y = base + std::ceil(float(metrics.underlinePos()));
                if (style->underline->wavy) {
                    CellDecoration wavy { {}, color, {}, thickness };
                    const float period = std::max(2.f, line.metrics.advance / 2);
                    const float amplitude = 1.5f;
                    wavy.wave.emplace_back(left, y);
                    bool up = true;
                    for (float x = left; x < right; x += period, up = !up) {
                        wavy.wave.emplace_back(x + period / 2, y + (up ? -amplitude : amplitude) * 2);
                        wavy.wave.emplace_back(std::min(x + period, right), y);
                    }
                    out.push_back(std::move(wavy));
                } else {
                    out.push_back({ QRectF(left, y, right - left, thickness), color, {}, {} });
                }
            }
            if (style->strikethrough) {
                const QColor color = detail::to_qcolor(style->strikethrough->color.value_or(style->color));
                const float thickness = std::max(style->strikethrough->thickness, 1.f);
                const float y = base - std::round(float(metrics.strikeOutPos())) - thickness / 2;
                out.push_back({ QRectF(left, y, right - left, thickness), color, {}, {} });
            }
        }
        i = end;
    }
}

void paint_decorations(QPainter& painter, const std::vector<CellDecoration>& decorations)
{
    for (const CellDecoration& decoration : decorations) {
        if (decoration.wave.empty()) {
            painter.fillRect(decoration.rect, decoration.color);
            continue;
        }
        QPainterPath wave;
        wave.moveTo(decoration.wave.front());
        for (std::size_t i = 1; i + 1 < decoration.wave.size(); i += 2)
            wave.quadTo(decoration.wave[i], decoration.wave[i + 1]);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.strokePath(wave, QPen(decoration.color, decoration.width));
        painter.restore();
    }
}

// `color` premultiplied, as Qt converts it. The colours of a screen's styles repeat from
// row to row and frame to frame, and the conversion costs more than a look-up here.
std::uint32_t premultiplied(const Hsla& color)
{
    struct Entry {
        Hsla color;
        std::uint32_t value = 0;
        bool set = false;
    };
    static std::array<Entry, 1024> entries; // UI thread only, as the glyph cache
    std::uint32_t h = float_bits(color.h) * 0x9e3779b1u;
    h = (h ^ float_bits(color.s)) * 0x85ebca6bu;
    h = (h ^ float_bits(color.l)) * 0xc2b2ae35u;
    h = (h ^ float_bits(color.a)) * 0x27d4eb2fu;
    Entry& entry = entries[(h >> 16) % entries.size()];
    if (!entry.set || !(entry.color == color))
        entry = { color, qPremultiply(detail::to_qcolor(color).rgba()), true };
    return entry.value;
}

// Looks up the glyphs of `text` for a direct target at `scale` whose device origin is at
// `offset`.
void resolve_into(ResolvedCellText& resolved, const TextPrimitive& text, float scale, QPointF offset)
{
    resolved.glyphs.clear();
    resolved.decorations.clear();
    resolved.scale = scale;
    resolved.offset = offset;
    const CellTextLine& line = *text.layout->cells;
    const float base = baseline(text);
    add_decorations(resolved.decorations, text, base);
    if (line.glyphs.empty())
        return;
    GlyphCache& cache = glyph_cache();
    std::array<std::uint32_t, 64> small_fonts {}, small_colors {};
    std::vector<std::uint32_t> large_fonts, large_colors;
    std::uint32_t* fonts = small_fonts.data();
    std::uint32_t* colors = small_colors.data();
    if (line.styles.size() > small_fonts.size()) {
        large_fonts.resize(line.styles.size());
        large_colors.resize(line.styles.size());
        fonts = large_fonts.data();
        colors = large_colors.data();
    }
    for (std::size_t i = 0; i < line.styles.size(); ++i) {
        fonts[i] = cache.font_id(line.styles[i].font, line.font_size);
        colors[i] = premultiplied(line.styles[i].color);
    }
    const float device_base = float(offset.y()) + base * scale;
    int y = int(std::floor(device_base));
    auto y_fraction = std::uint32_t(std::lround((device_base - float(y)) * 64));
    if (y_fraction == 64)
        ++y, y_fraction = 0;
    const std::uint32_t scale_bits = float_bits(scale);
    resolved.glyphs.reserve(line.glyphs.size());
    for (const CellGlyph& cell : line.glyphs) {
        if (cell.style >= line.styles.size())
            continue;
        const Mask* mask = nullptr;
        int x = 0;
        if (cell.character < 128 && !cell.wide) {
            // The font's own characters sit on the grid, no lookup of the glyph needed.
            const float device_x
                = float(offset.x()) + (text.origin.x + float(cell.column) * line.metrics.advance) * scale;
            x = int(std::floor(device_x));
            const auto quarter = std::uint32_t(std::clamp(int((device_x - float(x)) * 4), 0, 3));
            const auto& entry
                = cache.ascii_mask({ fonts[cell.style], cell.character, quarter, y_fraction, scale_bits }, scale);
            if (std::abs(entry.glyph->advance - line.metrics.advance) < 0.01f)
                mask = entry.mask;
        }
        if (!mask) {
            const Glyph& glyph = cache.glyph(fonts[cell.style], cell.character);
            if (!glyph.found)
                continue;
            const float device_x = float(offset.x()) + (text.origin.x + pen_x(line, cell, glyph.advance)) * scale;
            x = int(std::floor(device_x));
            const auto quarter = std::uint32_t(std::clamp(int((device_x - float(x)) * 4), 0, 3));
            mask = &cache.mask({ fonts[cell.style], cell.character, quarter, y_fraction, scale_bits }, glyph, scale);
        }
        if (mask->width > 0)
            resolved.glyphs.push_back({ mask, x, y, colors[cell.style] });
    }
}

// Blends resolved glyphs into a direct target whose origin is `shift` device pixels from
// the one they were resolved for.
void blend_resolved(const ResolvedCellText& resolved, const DirectTarget& direct, QPoint shift)
{
    for (const QRect& clip : direct.clips)
        for (const auto& glyph : resolved.glyphs)
            blend(*direct.image, clip, *glyph.mask, glyph.x + shift.x(), glyph.y + shift.y(), glyph.color);
}

} // namespace

std::uint64_t glyph_cache_generation()
{
    return glyph_cache().generation();
}

std::shared_ptr<const ResolvedCellText> resolve_cell_text(const TextPrimitive& text, float scale, QPointF offset)
{
    auto resolved = std::make_shared<ResolvedCellText>();
    resolve_into(*resolved, text, scale, offset);
    for (const CellDecoration& decoration : resolved->decorations)
        if (!decoration.wave.empty() && decoration.width * scale <= 1)
            return nullptr;
    return resolved;
}

bool paint_resolved_cell_text(QPainter& painter, const ResolvedCellText& resolved)
{
    const auto direct = direct_target(painter);
    if (!direct || direct->scale != resolved.scale)
        return false;
    const QPointF moved = direct->offset - resolved.offset;
    const QPoint shift(int(std::lround(moved.x())), int(std::lround(moved.y())));
    if (QPointF(shift) != moved)
        return false;
    blend_resolved(resolved, *direct, shift);
    paint_decorations(painter, resolved.decorations);
    return true;
}

void rasterise_cell_text(QPainter& painter, const TextPrimitive& text)
{
    const CellTextLine& line = *text.layout->cells;
    if (line.glyphs.empty())
        return;
    // The glyph cache and the scratch buffer below are the UI thread's: bands painted on
    // other threads take lines looked up beforehand (`paint_resolved_cell_text`).
    assert(!Dispatcher::current() || Dispatcher::current()->on_main_thread());
    if (const auto direct = direct_target(painter)) {
        // One line at a time on the UI thread: the lookups go into a buffer kept for the next.
        static ResolvedCellText scratch;
        resolve_into(scratch, text, direct->scale, direct->offset);
        blend_resolved(scratch, *direct, {});
        paint_decorations(painter, scratch.decorations);
        return;
    }
    // Any other device or transform: Qt draws the same glyphs, one run per glyph.
    GlyphCache& cache = glyph_cache();
    const float base = baseline(text);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const CellGlyph& cell : line.glyphs) {
        if (cell.style >= line.styles.size())
            continue;
        const Glyph& glyph = cache.glyph(cache.font_id(line.styles[cell.style].font, line.font_size), cell.character);
        if (!glyph.found)
            continue;
        QGlyphRun run;
        run.setRawFont(glyph.font);
        run.setGlyphIndexes({ glyph.index });
        run.setPositions({ QPointF(text.origin.x + pen_x(line, cell, glyph.advance), base) });
        painter.setPen(detail::to_qcolor(line.styles[cell.style].color));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    std::vector<CellDecoration> decorations;
    add_decorations(decorations, text, base);
    paint_decorations(painter, decorations);
}

CellMetrics cell_metrics(const Font& font, float font_size)
{
    const QFont qfont = qfont_for(font, font_size);
    const QFontMetricsF metrics(qfont);
    CellMetrics cell { float(metrics.horizontalAdvance(QChar('m'))), float(metrics.ascent()),
        float(metrics.descent()) };
    // The advance a shaped line gives the glyph (design metrics), where hinting may round
    // the one above.
    const QRawFont raw = QRawFont::fromFont(qfont);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("m"));
    if (glyphs.size() == 1 && glyphs.front() != 0) {
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        if (advances.size() == 1 && advances.front().x() > 0)
            cell.advance = float(advances.front().x());
    }
    return cell;
}

PreparedCellText prepare_cell_text(std::shared_ptr<const CellTextLine> line, float line_height)
{
    auto data = std::make_shared<detail::TextLayoutData>();
    data->font_size = line->font_size;
    data->line_height = line_height;
    data->width = line->width();
    data->height = line_height;
    data->ascent = line->metrics.ascent;
    data->descent = line->metrics.descent;
    if (!line->glyphs.empty()) {
        // Glyphs of other fonts and decorations may reach a little past the row.
        const float margin = std::max(line->font_size / 2, line->metrics.advance);
        const float left = float(line->glyphs.front().column) * line->metrics.advance;
        const float right = float(line->glyphs.back().column + 2) * line->metrics.advance;
        data->paint_bounds = QRectF(
            left - margin, -margin, right - left + 2 * margin, std::max(line_height, line->font_size) + 2 * margin);
    }
    // The text in UTF-8, written straight from the glyphs: rows are set anew whenever output
    // changes them, and a detour through UTF-16 doubled the cost. Nothing asks a row for
    // text positions, so it needs no UTF-16 copy.
    std::string& text = data->text;
    text.reserve(line->glyphs.size() + 16);
    std::uint32_t column = 0;
    for (const CellGlyph& glyph : line->glyphs) {
        text.append(std::size_t(glyph.column - std::min(column, glyph.column)), ' ');
        if (glyph.character < 0x80)
            text += char(glyph.character);
        else
            platform::unicode::append_utf8(text, glyph.character);
        column = glyph.column + (glyph.wide ? 2 : 1);
    }
    data->cells = std::move(line);
    return { std::move(data) };
}

namespace {

TextPrimitive primitive_of(const PreparedCellText& text, Point origin)
{
    const CellTextLine& line = *text.layout->cells;
    const Hsla color = line.styles.empty() ? black() : line.styles.front().color;
    return TextPrimitive { text.layout, origin, text.layout->text, color };
}

} // namespace

TextPrimitive cell_text_primitive(std::shared_ptr<const CellTextLine> line, Point origin, float line_height)
{
    return primitive_of(prepare_cell_text(std::move(line), line_height), origin);
}

void paint_cell_text(const PreparedCellText& text, Point origin, Window& window)
{
    if (text.layout && text.layout->cells && !text.layout->cells->glyphs.empty())
        window.paint_text(primitive_of(text, origin));
}

void paint_cell_text(std::shared_ptr<const CellTextLine> line, Point origin, float line_height, Window& window)
{
    if (line && !line->glyphs.empty())
        window.paint_text(cell_text_primitive(std::move(line), origin, line_height));
}

} // namespace gui
