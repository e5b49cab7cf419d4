#include "gui/cell_text.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>

#include "gui/platform/painter_qt.h"
#include "gui/platform/qt_types.h"
#include "gui/scene.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

constexpr float kFontSize = 14;
constexpr float kLineHeight = 18;
const Hsla kBackground = rgb(0x1e1e2e);

struct Fixture {
    test::TestApp t;
    std::string family = t.app().text_system().resolve_family(kMonospaceFontFamily);
    CellMetrics metrics = cell_metrics(Font { family }, kFontSize);

    // `text` (ASCII) in styles that change every `run` columns, as a shaped line and as cells.
    std::pair<Primitive, Primitive> both(const std::string& text, std::size_t run, Point origin, float opacity)
    {
        const Hsla colors[] = { rgb(0xf38ba8), rgb(0xa6e3a1), rgba(0x89b4fa80), rgb(0xffffff) };
        std::vector<TextRun> runs;
        auto line = std::make_shared<CellTextLine>();
        line->font_size = kFontSize;
        line->metrics = metrics;
        line->columns = std::uint32_t(text.size());
        for (std::size_t start = 0, index = 0; start < text.size(); start += run, ++index) {
            const Font font { family, index % 3 == 1 ? FontWeight::Bold : FontWeight::Normal, index % 5 == 4 };
            TextRun text_run;
            text_run.len = std::min(run, text.size() - start);
            text_run.font = font;
            text_run.color = colors[index % 4];
            runs.push_back(text_run);
            line->styles.push_back({ font, colors[index % 4], {}, {} });
            for (std::size_t column = start; column < start + text_run.len; ++column)
                if (text[column] != ' ')
                    line->glyphs.push_back({ char32_t(text[column]), std::uint32_t(column),
                        std::uint16_t(line->styles.size() - 1), false });
        }
        const ShapedLine shaped = t.app().text_system().shape_line(text, kFontSize, runs);
        const float offset = (kLineHeight - (shaped.ascent() + shaped.descent())) / 2;
        Primitive layout { TextPrimitive { shaped.data(), { origin.x, origin.y + offset }, text, colors[0] }, {},
            opacity };
        Primitive cells { cell_text_primitive(line, origin, kLineHeight), {}, opacity };
        return { layout, cells };
    }
};

QImage render(const Primitive& primitive, float scale)
{
    Scene scene;
    scene.push({ QuadPrimitive { bounds(0, 0, 400, 40), {}, kBackground, {}, {} }, {}, 1 });
    scene.push(primitive);
    return render_scene(scene, { 400, 40 }, scale, kBackground).data()->image;
}

// Pixels of two images of one size whose colours differ by more than rounding.
int pixels_differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            count += std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q)) })
                > 2;
        }
    return count;
}

// Text set on the font's own advance looks as a shaped line of it does: the same glyphs at
// the same places, whether copied from the glyph cache or, at partial opacity, drawn by Qt.
TEST(CellText, PaintsAsAShapedLineOfTheFont)
{
    Fixture f;
    ASSERT_GT(f.metrics.advance, 0.f);
    const std::string text = "fn main() { let x_1 = \"Wq|@\"; } // 0123456789 AVW";
    struct Case {
        Point origin;
        float scale;
        float opacity;
    } cases[] = { { { 0, 0 }, 1, 1 }, { { 3.25f, 7 }, 1, 1 }, { { 1.6f, 10.5f }, 2, 1 }, { { 2, 4 }, 1, 0.5f } };
    for (const auto& c : cases) {
        const auto [layout, cells] = f.both(text, 7, c.origin, c.opacity);
        const QImage expected = render(layout, c.scale);
        const QImage actual = render(cells, c.scale);
        EXPECT_NE(expected, render(Primitive { QuadPrimitive {}, {}, 1 }, c.scale)) << "nothing was drawn";
        // A glyph one pixel off changes well over a thousand pixels here; copied glyphs
        // differ from Qt's own drawing only in the antialiasing of the odd bold glyph.
        EXPECT_LE(pixels_differing(expected, actual), 64)
            << "origin " << c.origin.x << "," << c.origin.y << " scale " << c.scale << " opacity " << c.opacity;
    }
}

// A double-width glyph is centred on its two columns, and what follows stays on the grid.
TEST(CellText, WideGlyphsFillTheirTwoColumns)
{
    Fixture f;
    auto make = [&](std::vector<CellGlyph> glyphs) {
        auto line = std::make_shared<CellTextLine>();
        line->font_size = kFontSize;
        line->metrics = f.metrics;
        line->columns = 10;
        line->styles.push_back({ Font { f.family }, rgb(0xffffff), {}, {} });
        line->glyphs = std::move(glyphs);
        return render(Primitive { cell_text_primitive(line, { 0, 0 }, kLineHeight), {}, 1 }, 1);
    };
    const QImage both = make({ { U'\x4e2d', 1, 0, true }, { U'a', 3, 0, false } });
    const QImage wide = make({ { U'\x4e2d', 1, 0, true } });
    const QImage alone = make({ { U'a', 3, 0, false } });
    const QImage empty = make({});
    const float advance = f.metrics.advance;
    // The columns of the letter look as they do without the wide glyph before it.
    const QRect letter(int(std::ceil(3 * advance)) + 1, 0, int(advance) - 1, 40);
    EXPECT_EQ(both.copy(letter), alone.copy(letter));
    // The wide glyph's ink lies within its columns, as far from either edge.
    int left = wide.width(), right = -1;
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            if (wide.pixel(x, y) != empty.pixel(x, y))
                left = std::min(left, x), right = std::max(right, x);
    ASSERT_LE(left, right) << "the wide glyph drew nothing";
    EXPECT_GE(float(left), advance - 1);
    EXPECT_LE(float(right), 3 * advance + 1);
    EXPECT_NEAR(float(left) - advance, 3 * advance - float(right + 1), 2.f);
}

// Rasterising shares one scratch buffer and the glyph cache, so it stops any thread but
// the UI thread (checked builds only).
TEST(CellTextDeathTest, RasterisingOffTheUiThreadStops)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#endif
    Fixture f;
    const auto [layout, cells] = f.both("off the UI thread", 4, { 0, 0 }, 1);
    const auto& text = std::get<TextPrimitive>(cells.kind);
    EXPECT_DEATH(
        {
            std::thread painter_thread([&] {
                QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&image);
                rasterise_cell_text(painter, text);
            });
            painter_thread.join();
        },
        "on_main_thread");
}

} // namespace
} // namespace gui
