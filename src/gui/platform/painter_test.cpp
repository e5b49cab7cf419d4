#include "gui/platform/painter_qt.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/cell_text.h"
#include "gui/div.h"
#include "gui/scene.h"
#include "gui/scroll_handle.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

constexpr Size kSize { 320, 240 };

// A little of everything a window paints: rounded and bordered boxes, italic text,
// translucent boxes that overlap, a clipped list at fractional offsets and a shadowed
// overlay.
struct Board {
    int hovered = -1;
    std::string status = "Ready";
    bool swapped = false;
    float box_left = 30;
    bool overlay = false;
    float scroll = 0;

    AnyElement render(Window&, Context<Board>&)
    {
        Div rows = v_flex().mt(px(-scroll)).gap(px(1.5f));
        for (int i = 0; i < 8; ++i)
            rows.child(h_flex()
                           .h(px(22.5f))
                           .p_x(px(4))
                           .gap(px(6))
                           .rounded(px(4))
                           .bg(i == hovered ? rgb(0xdbeafe) : rgba(0x00000000))
                           .child(div().italic().child("Row " + std::to_string(i)))
                           .child(div().p_x(px(5)).rounded_full().bg(rgb(0xe2e8f0)).child(std::to_string(i * 7))));
        Div first = div().absolute().left(px(10)).top(px(4)).size(px(40)).bg(rgba(0xff000099));
        Div second = div().absolute().left(px(30)).top(px(14)).size(px(40)).bg(rgba(0x0000ff99));
        Div boxes = div().h(px(60));
        if (swapped)
            boxes.child(std::move(second)).child(std::move(first));
        else
            boxes.child(std::move(first)).child(std::move(second));
        boxes.child(div()
                        .absolute()
                        .left(px(100 + box_left))
                        .top(px(10.5f))
                        .w(px(50))
                        .h(px(30))
                        .rounded(px(6))
                        .border(px(1.5f))
                        .border_color(rgb(0x334155))
                        .bg(rgb(0xfef3c7)));
        return div()
            .size_full()
            .bg(rgb(0xf8fafc))
            .p(px(6))
            .gap(px(4))
            .child(div().text_color(rgb(0x0f172a)).child(status))
            .child(div().h(px(80)).overflow_hidden().child(std::move(rows)))
            .child(std::move(boxes))
            .child_if(overlay,
                div()
                    .absolute()
                    .left(px(160))
                    .top(px(40))
                    .w(px(120))
                    .h(px(70))
                    .rounded(px(8))
                    .shadow_md()
                    .bg(rgb(0xffffff))
                    .child("Overlay"));
    }
};

QImage blank(float scale)
{
    QImage image(int(kSize.width * scale), int(kSize.height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// The frame painted the plain way: clear, then every primitive.
QImage painted_in_full(const Scene& scene, float scale)
{
    QImage image = blank(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto& primitive : scene.primitives())
        paint_primitive(painter, primitive);
    return image;
}

TEST(FramePainter, RepaintingOnlyTheDamageGivesTheFullFrame)
{
    struct Change {
        const char* name;
        std::function<void(Board&)> apply;
        int max_damage_height; // 0: no limit
    };
    const std::vector<Change> changes = {
        { "a row is hovered", [](Board& b) { b.hovered = 2; }, 26 },
        { "the hover moves to the next row", [](Board& b) { b.hovered = 3; }, 52 },
        { "nothing changes", [](Board&) {}, -1 },
        { "a text changes", [](Board& b) { b.status = "Working on it"; }, 0 },
        { "two overlapping boxes swap paint order", [](Board& b) { b.swapped = true; }, 0 },
        { "a bordered box moves half a pixel", [](Board& b) { b.box_left = 30.5f; }, 0 },
        { "a shadowed overlay opens", [](Board& b) { b.overlay = true; }, 0 },
        { "the clipped list scrolls by a fraction", [](Board& b) { b.scroll = 7.25f; }, 0 },
        { "the overlay closes", [](Board& b) { b.overlay = false; }, 0 },
    };

    for (float scale : { 1.f, 2.f }) {
        test::TestApp t;
        auto board = t.app().new_entity(Board {});
        auto window = t.open_window<Board>([&](Window&, App&) { return board; }, kSize);
        const QSize size(int(kSize.width), int(kSize.height));

        FramePainter painter;
        QImage canvas = blank(scale);
        {
            QRegion all = painter.begin_frame(window.scene(), false, size);
            EXPECT_EQ(all, QRegion(QRect(QPoint(0, 0), size)));
            QPainter p(&canvas);
            painter.paint(p, window.scene(), all, Qt::white);
        }
        EXPECT_EQ(canvas, painted_in_full(window.scene(), scale)) << "first frame at scale " << scale;

        for (const auto& change : changes) {
            const auto frame = window.window().frame_number();
            board.update(t.app(), [&](Board& b, Context<Board>& cx) {
                change.apply(b);
                cx.notify();
            });
            window.window().refresh();
            window.draw();
            ASSERT_EQ(window.window().frame_number(), frame + 1) << change.name;
            QRegion damage = painter.begin_frame(window.scene(), true, size);
            {
                QPainter p(&canvas);
                painter.paint(p, window.scene(), damage, Qt::white);
            }
            EXPECT_EQ(canvas, painted_in_full(window.scene(), scale)) << change.name << " at scale " << scale;
            if (change.max_damage_height < 0) {
                EXPECT_TRUE(damage.isEmpty()) << change.name;
            } else if (change.max_damage_height > 0) {
                EXPECT_LE(damage.boundingRect().height(), change.max_damage_height) << change.name;
            }
        }
    }
}

// Rows of rounded boxes, shadows and italic text at fractional heights, as a view of
// their own, so that a scroll moves them without building them again.
struct Rows {
    int first = 0;
    AnyElement render(Window&, Context<Rows>&)
    {
        Div rows = v_flex().gap(px(1.5f));
        for (int i = first; i < first + 6; ++i)
            rows.child(
                h_flex()
                    .h(px(21.25f))
                    .p_x(px(4))
                    .gap(px(6))
                    .rounded(px(4))
                    .bg(i % 3 == 0 ? rgb(0xdbeafe) : rgba(0x00000000))
                    .child(div().italic().overflow_hidden().w(px(70)).child("Row number " + std::to_string(i)))
                    .child(div().p_x(px(5)).rounded_full().shadow_md().bg(rgb(0xe2e8f0)).child(std::to_string(i * 7))));
        return rows;
    }
};

// A header that stays, and the rows in a scroll container below it.
struct Scroller {
    std::vector<Entity<Rows>> groups;
    ScrollHandle scroll;
    float header = 30;
    AnyElement render(Window&, Context<Scroller>&)
    {
        Div list = div().flex_1().min_h(px(0)).overflow_y_scroll().track_scroll(scroll).p(px(3)).gap(px(2));
        for (const auto& group : groups)
            list.child(view(group));
        return v_flex()
            .size_full()
            .bg(rgb(0xf8fafc))
            .child(div().h(px(header)).bg(rgb(0x0f172a)).text_color(rgb(0xffffff)).child("Header"))
            .child(std::move(list));
    }
};

// A rounded, bordered panel holding a row of tabs and the scrolled rows, as the home page
// lays its lists out, placed at fractions of a pixel on every side; over the rows, a
// strip and a rounded, bordered badge that stay while the rows move, their edges inside
// the list.
struct Panel {
    std::vector<Entity<Rows>> groups;
    ScrollHandle scroll;
    float top = 30, left = 8, right = 8, bottom = 8, tabs = 20;
    AnyElement render(Window&, Context<Panel>&)
    {
        Div list = div().flex_1().min_h(px(0)).overflow_y_scroll().track_scroll(scroll).p(px(3)).gap(px(2));
        for (const auto& group : groups)
            list.child(view(group));
        return v_flex()
            .size_full()
            .bg(rgb(0xf8fafc))
            .child(div().flex_none().h(px(top)).bg(rgb(0x0f172a)).text_color(rgb(0xffffff)).child("Header"))
            .child(v_flex()
                       .flex_1()
                       .min_h(px(0))
                       .ml(px(left))
                       .mr(px(right))
                       .mb(px(bottom))
                       .overflow_hidden()
                       .rounded(px(9))
                       .border(px(1))
                       .border_color(rgb(0x94a3b8))
                       .bg(rgb(0xffffff))
                       .child(div().flex_none().h(px(tabs)).p_x(px(6)).child("Tabs"))
                       .child(std::move(list)))
            .child(div()
                       .absolute()
                       .right(px(right + 4))
                       .top(px(top + tabs + 17.5f))
                       .w(px(6))
                       .h(px(61.25f))
                       .bg(rgb(0xcbd5e1)))
            .child(div()
                       .absolute()
                       .left(px(left + 150.5f))
                       .top(px(top + tabs + 40.25f))
                       .w(px(44))
                       .h(px(26))
                       .rounded(px(7))
                       .border(px(1.5f))
                       .border_color(rgb(0x334155))
                       .bg(rgb(0xfef3c7)));
    }
};

// Paints the scrolled frame of `window` incrementally over `canvas` as a window does: the
// pixels moved where the painter says, then the damage painted; returns the damage.
template<typename Root>
QRegion paint_scrolled(FramePainter& painter, test::TestWindow& window, QImage& canvas, float scale)
{
    (void)sizeof(Root);
    const QSize size(int(kSize.width), int(kSize.height));
    window.window().redraw_scrolled();
    window.draw();
    QRegion damage = painter.begin_frame(window.scene(), true, size);
    if (painter.scroll())
        FramePainter::move_pixels(canvas, painter.scroll()->area, painter.scroll()->delta, scale);
    QPainter p(&canvas);
    painter.paint(p, window.scene(), damage, Qt::white);
    return damage;
}

// Where two frames of one size differ, in device pixels: "" when nowhere.
std::string differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    QRect bounds;
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* line_a = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* line_b = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (line_a[x] != line_b[x]) {
                bounds |= QRect(x, y, 1, 1);
                ++count;
            }
    }
    if (count == 0)
        return {};
    return std::to_string(count) + " device pixels differ within " + std::to_string(bounds.x()) + ","
        + std::to_string(bounds.y()) + " " + std::to_string(bounds.width()) + "x" + std::to_string(bounds.height());
}

qint64 area_of(const QRegion& region)
{
    qint64 pixels = 0;
    for (const QRect& rect : region)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

// A scroll moves what the last frame painted: the painter moves those pixels and paints
// only the rows that came into view, and the frame has the pixels of one painted afresh;
// also where the scroll container starts inside a pixel (below a header of fractional
// height), whose cut pixels are painted instead of moved.
TEST(FramePainter, MovingPixelsOfAScrollGivesTheFullFrame)
{
    const struct {
        float to;
        bool moves; // whole pixels: the painter moves the pixels
        bool small; // and paints little: the rows that came into view
    } steps[] = { { 3, true, true }, { 20, true, true }, { 61, true, true }, { 60.5f, false, false },
        { 30, false, false }, { 10, true, true }, { 200, true, false } };
    for (auto [scale, header] : { std::pair { 1.f, 30.f }, { 2.f, 30.f }, { 1.f, 30.25f }, { 2.f, 30.625f } }) {
        test::TestApp t;
        Scroller scroller;
        scroller.header = header;
        for (int first = 0; first < 60; first += 6)
            scroller.groups.push_back(t.app().new_entity(Rows { first }));
        auto root = t.app().new_entity(std::move(scroller));
        auto window = t.open_window<Scroller>([&](Window&, App&) { return root; }, kSize);
        const QSize size(int(kSize.width), int(kSize.height));
        FramePainter painter;
        QImage canvas = blank(scale);
        {
            QRegion all = painter.begin_frame(window.scene(), false, size);
            QPainter p(&canvas);
            painter.paint(p, window.scene(), all, Qt::white);
        }
        for (const auto& step : steps) {
            root.read(t).scroll.set_offset({ 0, -step.to });
            const QRegion damage = paint_scrolled<Scroller>(painter, window, canvas, scale);
            const std::string name = "scrolled to " + std::to_string(step.to) + " at " + std::to_string(scale)
                + ", header " + std::to_string(header);
            EXPECT_EQ(differences(canvas, painted_in_full(window.scene(), scale)), "") << name;
            EXPECT_EQ(painter.scroll().has_value(), step.moves) << name;
            if (step.small) {
                EXPECT_LT(area_of(damage), qint64(size.width()) * size.height() / 3) << name;
            }
        }
    }
}

// The home page's lists scroll inside a rounded, bordered panel: a scroll step moves the
// rows' pixels and repaints the rows that came into view, the pixel rows a fractional edge
// of the list cuts and the panel's corners the move passes, not the whole list; a box that
// stays over the rows is repainted where the move brings other pixels onto it. At every
// step, and along a walk of steps back and forth, the frame has the pixels of one painted
// whole, wherever the panel's edges fall inside a pixel, at scale 1 and 2.
TEST(FramePainter, AScrollInsideARoundedBorderedPanelRepaintsWhatCameIntoView)
{
    const struct {
        const char* name;
        float scale, top, left, right, bottom, tabs;
    } placements[] = {
        { "on whole pixels", 1, 30, 8, 8, 8, 20 },
        { "cut on every side", 1, 30.25f, 8.5f, 7.75f, 8.375f, 20.5f },
        { "cut on every side at scale 2", 2, 30.625f, 8.25f, 8.75f, 8.125f, 19.75f },
        { "on whole device pixels, between logical ones", 2, 30.5f, 7.5f, 8.5f, 7.5f, 20 },
        { "at tenths of a pixel", 2, 29.1f, 7.3f, 8.7f, 7.9f, 19.6f },
    };
    const struct {
        float to;
        bool moves;
    } steps[] = { { 3, true }, { 20, true }, { 61, true }, { 60.5f, false }, { 33.5f, true }, { 10.5f, true },
        { 140, false }, { 139, true }, { 60, true } };
    for (const auto& placement : placements) {
        test::TestApp t;
        Panel panel;
        panel.top = placement.top, panel.left = placement.left, panel.right = placement.right;
        panel.bottom = placement.bottom, panel.tabs = placement.tabs;
        for (int first = 0; first < 60; first += 6)
            panel.groups.push_back(t.app().new_entity(Rows { first }));
        auto root = t.app().new_entity(std::move(panel));
        auto window = t.open_window<Panel>([&](Window&, App&) { return root; }, kSize);
        const QSize size(int(kSize.width), int(kSize.height));
        const float scale = placement.scale;
        FramePainter painter;
        QImage canvas = blank(scale);
        {
            QRegion all = painter.begin_frame(window.scene(), false, size);
            QPainter p(&canvas);
            painter.paint(p, window.scene(), all, Qt::white);
        }
        const float list_width = kSize.width - placement.left - placement.right;
        float at = 0;
        for (const auto& step : steps) {
            root.read(t).scroll.set_offset({ 0, -step.to });
            const QRegion damage = paint_scrolled<Panel>(painter, window, canvas, scale);
            const std::string name = std::string(placement.name) + ", scrolled from " + std::to_string(at) + " to "
                + std::to_string(step.to);
            EXPECT_EQ(differences(canvas, painted_in_full(window.scene(), scale)), "") << name;
            EXPECT_EQ(painter.scroll().has_value(), step.moves) << name;
            if (step.moves) {
                // The rows that came into view, one row across the moved area's edge, the
                // cut pixel rows, the panel's corners and the edges of what stays over the
                // rows; the list itself is about 170 px high.
                const float brought = std::abs(step.to - at) + 22 + 4 + 2 * 10 + 6;
                EXPECT_LE(area_of(damage), qint64(brought * list_width) + 2 * 44 * 26) << name;
            }
            at = step.to;
        }
        // Steps of up to 100 px either way, some ending at a quarter pixel (no move).
        unsigned seed = 12345;
        for (int step = 0; step < 60; ++step) {
            seed = seed * 1103515245u + 12345u;
            const float to = std::clamp(std::floor(at) + float(int((seed >> 16) % 201) - 100), 0.f, 700.f)
                + ((seed >> 8) % 7 == 0 ? 0.25f : 0.f);
            root.read(t).scroll.set_offset({ 0, -to });
            paint_scrolled<Panel>(painter, window, canvas, scale);
            EXPECT_EQ(differences(canvas, painted_in_full(window.scene(), scale)), "")
                << placement.name << ", walked from " << at << " to " << to;
            at = to;
        }
    }
}

// Damage of two rectangles side by side, the second holding part of an opaque fill
// painted later: filling the window's background in the first leaves the pixels between
// it and the later fill as they are.
TEST(FramePainter, RepaintedRectanglesBesideALaterFillLeaveThePixelsBetween)
{
    auto scene_with = [](Hsla changing) {
        Scene scene;
        scene.push({ QuadPrimitive { bounds(0, 0, 320, 240), {}, rgb(0xf8fafc), {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(20, 20, 30, 30), { 3, 3, 3, 3 }, changing, {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(60, 10, 100, 60), { 6, 6, 6, 6 }, rgb(0x0ea5e9), {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(250, 20, 30, 30), { 3, 3, 3, 3 }, changing, {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(260, 0, 12, 100), {}, rgb(0x334155), {}, {} }, {}, 1 });
        return scene;
    };
    for (float scale : { 1.f, 2.f }) {
        const QSize size(int(kSize.width), int(kSize.height));
        FramePainter painter;
        QImage canvas = blank(scale);
        const Scene first = scene_with(rgb(0x16a34a));
        {
            const QRegion all = painter.begin_frame(first, false, size);
            QPainter p(&canvas);
            painter.paint(p, first, all, Qt::white);
        }
        const Scene second = scene_with(rgb(0xdc2626));
        const QRegion damage = painter.begin_frame(second, true, size);
        ASSERT_EQ(damage.rectCount(), 2) << "two boxes changed";
        {
            QPainter p(&canvas);
            painter.paint(p, second, damage, Qt::white);
        }
        EXPECT_EQ(differences(canvas, painted_in_full(second, scale)), "") << "scale " << scale;
    }
}

// The painter rounds a clip's edges to whole device pixels, so a rounded box that starts
// or ends just past a clip edge that cuts a pixel still paints into that pixel: the frame
// painted whole and the frame repainted where the box changed colour keep those pixels.
TEST(FramePainter, ABoxJustPastAClipEdgeThatCutsAPixelStillPaintsIt)
{
    const struct {
        float scale;
        float edge; // the clip's top is at 10 + edge, its bottom at 50 + edge
    } cases[] = { { 1, 0.5f }, { 1, 0.375f }, { 2, 0.25f }, { 2, 0.625f }, { 2, 0.5f } };
    for (const auto& c : cases) {
        auto scene_with = [&](Hsla color) {
            Scene scene;
            const Bounds clip = bounds(0, 10 + c.edge, 200, 40);
            scene.push({ QuadPrimitive { bounds(0, 0, 320, 240), {}, rgb(0xf8fafc), {}, {} }, {}, 1 });
            // One ending at the clip's top, one starting at its bottom.
            scene.push({ QuadPrimitive { bounds(10, c.edge - 10, 80, 20), { 4, 4, 4, 4 }, color, {}, {} }, clip, 1 });
            scene.push({ QuadPrimitive { bounds(100, 50 + c.edge, 80, 20), { 4, 4, 4, 4 }, color, {}, {} }, clip, 1 });
            return scene;
        };
        const QSize size(int(kSize.width), int(kSize.height));
        const std::string name = "clip edges at ." + std::to_string(c.edge) + ", scale " + std::to_string(c.scale);
        FramePainter painter;
        QImage canvas = blank(c.scale);
        const Scene first = scene_with(rgb(0x1d4ed8));
        {
            const QRegion all = painter.begin_frame(first, false, size);
            QPainter p(&canvas);
            painter.paint(p, first, all, Qt::white);
        }
        EXPECT_EQ(differences(canvas, painted_in_full(first, c.scale)), "") << name << ", whole";
        const Scene second = scene_with(rgb(0xdc2626));
        const QRegion damage = painter.begin_frame(second, true, size);
        {
            QPainter p(&canvas);
            painter.paint(p, second, damage, Qt::white);
        }
        EXPECT_EQ(differences(canvas, painted_in_full(second, c.scale)), "") << name << ", repainted";
    }
}

// Painted in bands of rows on several threads, a frame has exactly the pixels painted in
// one go gives it: fills, shapes and cell text cut at band edges, whole frames and damage.
TEST(FramePainter, PaintingInBandsGivesTheSameFrame)
{
    test::TestApp t;
    const std::string family = t.app().text_system().resolve_family(kMonospaceFontFamily);
    const CellMetrics metrics = cell_metrics(Font { family }, 14);
    constexpr float kRow = 17;
    // Rows of cell text in a few styles, lines under and through some, a wide glyph.
    auto row = [&](int index, const std::string& text) {
        auto line = std::make_shared<CellTextLine>();
        line->font_size = 14;
        line->metrics = metrics;
        line->columns = 40;
        line->styles = { { Font { family }, rgb(0x1e293b), {}, {} },
            { Font { family, FontWeight::Bold }, rgba(0xdc262699), Underline { rgb(0x2563eb), 1.5f, index % 2 == 0 },
                {} },
            { Font { family, FontWeight::Normal, true }, rgb(0x15803d), {}, Strikethrough { rgb(0x15803d), 1 } } };
        for (std::size_t column = 0; column < text.size(); ++column)
            if (text[column] != ' ')
                line->glyphs.push_back({ char32_t(text[column]), std::uint32_t(column),
                    std::uint16_t((column / 5 + std::size_t(index)) % 3), false });
        line->glyphs.push_back({ U'\x4e2d', std::uint32_t(text.size() + 1), 0, true });
        return Primitive { cell_text_primitive(line, { 3.5f, 2 + float(index) * kRow }, kRow), {}, 1 };
    };
    std::vector<Primitive> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(row(i, "fn band(x: i32) -> Wq { x @ " + std::to_string(i * 37) + " }"));
    // Text cut by a clip that ends inside a row.
    Primitive clipped = row(12, "clipped text at the bottom edge Wg|");
    clipped.clip = bounds(0, 0, 200, 2 + 12 * kRow + 9.5f);
    auto scene_with = [&](const std::string& changed_row) {
        Scene scene;
        scene.push({ QuadPrimitive { bounds(0, 0, 300, 230), {}, rgb(0xf8fafc), {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(20.25f, 30.5f, 90, 41.75f), { 6, 6, 6, 6 }, rgb(0xfef3c7),
                         { 1.5f, 1.5f, 1.5f, 1.5f }, rgb(0x334155) },
            {}, 1 });
        scene.push({ ShadowPrimitive { bounds(150, 60, 100, 50), { 8, 8, 8, 8 }, rgba(0x00000055), 6 }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(150, 60, 100, 50), { 8, 8, 8, 8 }, rgb(0xffffff), {}, {} }, {}, 1 });
        scene.push({ PathPrimitive { { { 10, 200 }, { 120, 150.5f }, { 290, 215 } }, rgb(0x7c3aed), 2.5f }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(60, 90, 200, 60), {}, rgba(0x0ea5e966), {}, {} }, {}, 0.6f });
        for (int i = 0; i < 12; ++i)
            scene.push(i == 5 ? row(i, changed_row) : rows[std::size_t(i)]);
        scene.push(clipped);
        return scene;
    };
    for (float scale : { 1.f, 2.f, 1.5f }) {
        const QSize size(int(kSize.width), int(kSize.height));
        FramePainter painter;
        painter.set_parallel_painting(0, 4);
        QImage canvas = blank(scale);
        const Scene first = scene_with("a row that will change");
        {
            const QRegion all = painter.begin_frame(first, false, size);
            QPainter p(&canvas);
            painter.paint(p, first, all, Qt::white);
        }
        EXPECT_TRUE(painter.painted_in_bands());
        EXPECT_EQ(canvas, painted_in_full(first, scale)) << "whole frame at scale " << scale;
        const Scene second = scene_with("the changed row, now longer and bolder");
        const QRegion damage = painter.begin_frame(second, true, size);
        EXPECT_LT(damage.boundingRect().height(), 3 * int(kRow)) << "one row changed";
        {
            QPainter p(&canvas);
            painter.paint(p, second, damage, Qt::white);
        }
        EXPECT_TRUE(painter.painted_in_bands());
        EXPECT_EQ(canvas, painted_in_full(second, scale)) << "damage at scale " << scale;
    }
}

// Opaque rectangles at fractional places, over and under each other, some clipped, as
// a terminal's cell backgrounds lie on its panel: painted in one go and in bands, whole
// and where a second frame changed, they keep the pixels Qt's own filling gives them,
// though the painter fills them itself and skips what a later one covers.
TEST(FramePainter, OpaqueFillsKeepTheirPixels)
{
    test::TestApp t;
    const std::string family = t.app().text_system().resolve_family(kMonospaceFontFamily);
    const CellMetrics metrics = cell_metrics(Font { family }, 13);
    constexpr float kRow = 16.5f;
    constexpr float kLeft = 3.25f;
    const float advance = 8.43f;
    auto top_of = [&](int row) { return 1.75f + float(row) * kRow; };
    std::vector<Primitive> texts;
    for (int row = 0; row < 13; ++row) {
        auto line = std::make_shared<CellTextLine>();
        line->font_size = 13;
        line->metrics = metrics;
        line->columns = 36;
        line->styles = { { Font { family }, rgb(0xe2e8f0), {}, {} } };
        const std::string text = "ls -la /tmp | grep fill " + std::to_string(row * 91);
        for (std::size_t column = 0; column < text.size(); ++column)
            if (text[column] != ' ')
                line->glyphs.push_back({ char32_t(text[column]), std::uint32_t(column), 0, false });
        texts.push_back({ cell_text_primitive(line, { kLeft, top_of(row) }, kRow), {}, 1 });
    }
    auto scene_with = [&](int changed) {
        Scene scene;
        scene.push({ QuadPrimitive { bounds(0, 0, 320, 240), {}, rgb(0x101418), {}, {} }, {}, 1 });
        for (int row = 0; row < 13; ++row) {
            // Runs of cell backgrounds, one of them changing colour in the second frame.
            for (int run = 0; run < 6; ++run) {
                const float left = kLeft + float(run * 6 + row % 3) * advance;
                const Hsla color = run == 2 && row == changed ? rgb(0x9a3412) : rgb(0x1e3a8a + 0x0a0a00 * run);
                scene.push({ QuadPrimitive {
                                 bounds(left, top_of(row), float(2 + run % 3) * advance, kRow), {}, color, {}, {} },
                    {}, 1 });
            }
            scene.push(texts[std::size_t(row)]);
        }
        // Translucent, then opaque over part of it; a fill its clip holds whole, one it cuts,
        // one at partial opacity.
        scene.push({ QuadPrimitive { bounds(40.5f, 60.25f, 120, 40), {}, rgba(0x22c55e80), {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(90.6f, 70.4f, 100.3f, 50.7f), {}, rgb(0xfacc15), {}, {} }, {}, 1 });
        scene.push({ QuadPrimitive { bounds(200.2f, 150.5f, 60, 30), {}, rgb(0xf472b6), {}, {} },
            bounds(190, 140, 100, 60), 1 });
        scene.push({ QuadPrimitive { bounds(210.7f, 190.3f, 80, 40), {}, rgb(0x38bdf8), {}, {} },
            bounds(190, 200.5f, 100, 12.25f), 1 });
        scene.push({ QuadPrimitive { bounds(20.5f, 180.5f, 60, 30), {}, rgb(0xa78bfa), {}, {} }, {}, 0.5f });
        return scene;
    };
    for (float scale : { 1.f, 2.f, 1.5f })
        for (int threads : { 1, 4 }) {
            const QSize size(int(kSize.width), int(kSize.height));
            FramePainter painter;
            painter.set_parallel_painting(0, threads);
            QImage canvas = blank(scale);
            const Scene first = scene_with(-1);
            {
                const QRegion all = painter.begin_frame(first, false, size);
                QPainter p(&canvas);
                painter.paint(p, first, all, Qt::white);
            }
            EXPECT_EQ(painter.painted_in_bands(), threads > 1);
            EXPECT_EQ(canvas, painted_in_full(first, scale))
                << "whole frame at scale " << scale << ", threads " << threads;
            const Scene second = scene_with(4);
            const QRegion damage = painter.begin_frame(second, true, size);
            EXPECT_LT(damage.boundingRect().height(), 2 * int(kRow)) << "one row changed";
            {
                QPainter p(&canvas);
                painter.paint(p, second, damage, Qt::white);
            }
            EXPECT_EQ(canvas, painted_in_full(second, scale)) << "damage at scale " << scale << ", threads " << threads;
        }
}

} // namespace
} // namespace gui
