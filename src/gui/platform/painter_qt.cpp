// Rasterises a Scene with QPainter.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "gui/executor.h"
#include "gui/platform/painter_qt.h"
#include "gui/platform/qt_types.h"
#include "gui/scene.h"

namespace gui {

namespace {

bool all_zero(const Corners<float>& r)
{
    return r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0;
}

QPainterPath rounded_path(Bounds b, Corners<float> r)
{
    QPainterPath path;
    const float x = b.left(), y = b.top(), w = b.size.width, h = b.size.height;
    if (w <= 0 || h <= 0)
        return path;
    float limit = std::min(w, h) / 2;
    auto clampr = [&](float v) { return std::clamp(v, 0.f, limit); };
    float tl = clampr(r.top_left), tr = clampr(r.top_right), br = clampr(r.bottom_right), bl = clampr(r.bottom_left);
    path.moveTo(x + tl, y);
    path.lineTo(x + w - tr, y);
    if (tr > 0)
        path.arcTo(x + w - 2 * tr, y, 2 * tr, 2 * tr, 90, -90);
    path.lineTo(x + w, y + h - br);
    if (br > 0)
        path.arcTo(x + w - 2 * br, y + h - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(x + bl, y + h);
    if (bl > 0)
        path.arcTo(x, y + h - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(x, y + tl);
    if (tl > 0)
        path.arcTo(x, y, 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

void paint_quad(QPainter& p, const QuadPrimitive& q)
{
    const bool rounded = !all_zero(q.radii);
    const Edges<float>& bw = q.border_widths;
    const bool has_border
        = (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && !q.border_color.is_transparent();
    if (!rounded) {
        if (!q.background.is_transparent())
            p.fillRect(detail::to_qrect(q.bounds), detail::to_qcolor(q.background));
        if (has_border) {
            QColor c = detail::to_qcolor(q.border_color);
            const Bounds& b = q.bounds;
            if (bw.top > 0)
                p.fillRect(QRectF(b.left(), b.top(), b.size.width, bw.top), c);
            if (bw.bottom > 0)
                p.fillRect(QRectF(b.left(), b.bottom() - bw.bottom, b.size.width, bw.bottom), c);
            if (bw.left > 0)
                p.fillRect(QRectF(b.left(), b.top() + bw.top, bw.left, b.size.height - bw.top - bw.bottom), c);
            if (bw.right > 0)
                p.fillRect(
                    QRectF(b.right() - bw.right, b.top() + bw.top, bw.right, b.size.height - bw.top - bw.bottom), c);
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outer = rounded_path(q.bounds, q.radii);
    if (!q.background.is_transparent())
        p.fillPath(outer, detail::to_qcolor(q.background));
    if (has_border) {
        Bounds inner_bounds { { q.bounds.left() + bw.left, q.bounds.top() + bw.top },
            { std::max(0.f, q.bounds.size.width - bw.left - bw.right),
                std::max(0.f, q.bounds.size.height - bw.top - bw.bottom) } };
        Corners<float> inner_radii { std::max(0.f, q.radii.top_left - std::max(bw.top, bw.left)),
            std::max(0.f, q.radii.top_right - std::max(bw.top, bw.right)),
            std::max(0.f, q.radii.bottom_right - std::max(bw.bottom, bw.right)),
            std::max(0.f, q.radii.bottom_left - std::max(bw.bottom, bw.left)) };
        // The inner outline lies inside the outer one: filled odd-even, the two make the
        // ring without a path subtraction, which cost more than the fill.
        QPainterPath ring = outer;
        ring.addPath(rounded_path(inner_bounds, inner_radii));
        ring.setFillRule(Qt::OddEvenFill);
        p.fillPath(ring, detail::to_qcolor(q.border_color));
    }
}

void paint_shadow(QPainter& p, const ShadowPrimitive& s)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // A soft edge from a few widening layers; cheap and good enough for small shadows.
    const int layers = std::max(1, int(std::ceil(s.blur / 2)));
    QColor color = detail::to_qcolor(s.color);
    color.setAlphaF(color.alphaF() / float(layers));
    for (int i = 0; i < layers; ++i) {
        float grow = s.blur * (float(i) + 1) / float(layers) - s.blur / 2;
        Bounds b { { s.bounds.left() - grow, s.bounds.top() - grow },
            { s.bounds.size.width + 2 * grow, s.bounds.size.height + 2 * grow } };
        Corners<float> r { s.radii.top_left + grow, s.radii.top_right + grow, s.radii.bottom_right + grow,
            s.radii.bottom_left + grow };
        p.fillPath(rounded_path(b, r), color);
    }
}

void paint_path(QPainter& p, const PathPrimitive& path)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath qpath;
    qpath.moveTo(path.points.front().x, path.points.front().y);
    for (std::size_t i = 1; i < path.points.size(); ++i)
        qpath.lineTo(path.points[i].x, path.points[i].y);
    QPen pen(detail::to_qcolor(path.color), path.width);
    p.strokePath(qpath, pen);
}

void paint_image(QPainter& p, const ImagePrimitive& image)
{
    if (!image.image)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QImage source = image.image.data()->image;
    if (image.grayscale)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    if (!all_zero(image.radii)) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipPath(rounded_path(image.bounds, image.radii), Qt::IntersectClip);
    }
    p.drawImage(detail::to_qrect(image.bounds), source);
}

// An icon mask tinted in one colour. Masks are immutable and the same icons show in
// the same colours frame after frame, so tinted copies are kept (a bounded number).
const QImage& tinted_mask(const detail::ImageData& mask, QColor color)
{
    struct Key {
        std::uint64_t mask;
        QRgba64 color;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.mask * 31 + k.color); }
    };
    thread_local std::unordered_map<Key, QImage, KeyHash> cache;
    Key key { mask.id, color.rgba64() };
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    if (cache.size() >= 512)
        cache.clear();
    QImage tinted(mask.image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, mask.image);
    tint.end();
    return cache.emplace(key, std::move(tinted)).first->second;
}

void paint_monochrome(QPainter& p, const MonochromePrimitive& mono)
{
    if (!mono.mask)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(detail::to_qrect(mono.bounds), tinted_mask(*mono.mask.data(), detail::to_qcolor(mono.color)));
}

void paint_text(QPainter& p, const TextPrimitive& text, const ResolvedCellText* resolved)
{
    if (text.layout && text.layout->cells) {
        if (!resolved || !paint_resolved_cell_text(p, *resolved))
            rasterise_cell_text(p, text);
        return;
    }
    if (!text.layout || !text.layout->layout)
        return;
    p.setRenderHint(QPainter::TextAntialiasing, true);
    text.layout->layout->draw(&p, QPointF(text.origin.x, text.origin.y));
}

// Where `primitive` can change pixels in `window` (logical px, rounded out with a pixel
// for antialiased edges); empty when nowhere.
QRect visible_rect(const Primitive& primitive, const QRect& window)
{
    if (primitive.opacity <= 0)
        return {};
    QRectF area = std::visit(
        [](const auto& kind) -> QRectF {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, QuadPrimitive>) {
                const Edges<float>& bw = kind.border_widths;
                bool border = (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0)
                    && !kind.border_color.is_transparent();
                return border || !kind.background.is_transparent() ? detail::to_qrect(kind.bounds) : QRectF();
            } else if constexpr (std::is_same_v<T, ShadowPrimitive>) {
                float grow = kind.blur / 2;
                return detail::to_qrect(kind.bounds).adjusted(-grow, -grow, grow, grow);
            } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                float left = kind.points.front().x, right = left, top = kind.points.front().y, bottom = top;
                for (const Point& point : kind.points) {
                    left = std::min(left, point.x), right = std::max(right, point.x);
                    top = std::min(top, point.y), bottom = std::max(bottom, point.y);
                }
                // Square caps and joins reach at most a pen width beyond the points.
                return QRectF(left, top, right - left, bottom - top)
                    .adjusted(-kind.width, -kind.width, kind.width, kind.width);
            } else if constexpr (std::is_same_v<T, TextPrimitive>) {
                if (!kind.layout || (!kind.layout->layout && !kind.layout->cells))
                    return {};
                return kind.layout->paint_bounds.translated(kind.origin.x, kind.origin.y);
            } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                return kind.image ? detail::to_qrect(kind.bounds) : QRectF();
            } else {
                return kind.mask ? detail::to_qrect(kind.bounds) : QRectF();
            }
        },
        primitive.kind);
    // The painter rounds each edge of a clip to the nearest device pixel, so it lets a
    // primitive paint up to half a device pixel (at most half a logical one) past a clip;
    // past an empty one, nowhere.
    if (primitive.clip) {
        const QRectF clip = detail::to_qrect(*primitive.clip);
        if (clip.isEmpty())
            return {};
        area = area.intersected(clip.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    if (area.isEmpty())
        return {};
    return area.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(window);
}

// A hash of what a primitive paints, to find the ones a frame kept. Images have unique
// ids; text layouts are immutable and hashed by address, which the painter keeps alive
// until the next frame is compared, so it cannot be reused meanwhile.
class Hasher {
public:
    void add(std::uint64_t v)
    {
        h_ = (h_ ^ v) * 0x9e3779b97f4a7c15ull;
        h_ ^= h_ >> 32;
    }
    void add(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(std::uint64_t(bits));
    }
    void add(Point p) { add(p.x), add(p.y); }
    void add(const Bounds& b) { add(b.origin), add(b.size.width), add(b.size.height); }
    void add(const Hsla& c) { add(c.h), add(c.s), add(c.l), add(c.a); }
    void add(const Corners<float>& r) { add(r.top_left), add(r.top_right), add(r.bottom_right), add(r.bottom_left); }
    void add(const Edges<float>& e) { add(e.top), add(e.right), add(e.bottom), add(e.left); }
    void add(const void* p) { add(std::uint64_t(reinterpret_cast<std::uintptr_t>(p))); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// What a primitive paints apart from where, and where (`at`): the same shape at a place
// moved by whole pixels paints the same pixels moved. Paths are not told apart from their
// place (their points are hashed as they are).
std::uint64_t primitive_shape(const Primitive& primitive, Point& at)
{
    Hasher h;
    h.add(std::uint64_t(primitive.kind.index()));
    h.add(primitive.opacity);
    at = {};
    std::visit(
        [&](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, QuadPrimitive>) {
                at = kind.bounds.origin;
                h.add(kind.bounds.size.width), h.add(kind.bounds.size.height), h.add(kind.radii);
                h.add(kind.background), h.add(kind.border_widths), h.add(kind.border_color);
            } else if constexpr (std::is_same_v<T, ShadowPrimitive>) {
                at = kind.bounds.origin;
                h.add(kind.bounds.size.width), h.add(kind.bounds.size.height), h.add(kind.radii);
                h.add(kind.color), h.add(kind.blur);
            } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                for (const Point& point : kind.points)
                    h.add(point);
                h.add(kind.color), h.add(kind.width);
            } else if constexpr (std::is_same_v<T, TextPrimitive>) {
                at = kind.origin;
                h.add(kind.layout.get());
            } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                at = kind.bounds.origin;
                h.add(kind.bounds.size.width), h.add(kind.bounds.size.height);
                h.add(kind.image ? kind.image.id() : 0), h.add(kind.radii), h.add(std::uint64_t(kind.grayscale));
            } else {
                at = kind.bounds.origin;
                h.add(kind.bounds.size.width), h.add(kind.bounds.size.height);
                h.add(kind.mask ? kind.mask.id() : 0), h.add(kind.color);
            }
        },
        primitive.kind);
    return h.value();
}

// Whether `primitive` alone paints every pixel of `area` opaquely (so nothing needs
// clearing below it).
bool covers_opaquely(const Primitive& primitive, const QRect& area)
{
    const auto* quad = std::get_if<QuadPrimitive>(&primitive.kind);
    if (!quad || primitive.opacity < 1 || !all_zero(quad->radii) || quad->background.a < 1)
        return false;
    QRectF filled = detail::to_qrect(quad->bounds);
    if (primitive.clip)
        filled = filled.intersected(detail::to_qrect(*primitive.clip));
    return filled.contains(QRectF(area));
}

} // namespace

std::optional<DirectTarget> direct_target(QPainter& painter)
{
    if (painter.opacity() < 1 || !painter.device() || painter.device()->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(painter.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || transform.m11() <= 0)
        return std::nullopt;
    DirectTarget direct { image, float(transform.m11()), QPointF(transform.dx(), transform.dy()), {} };
    const QRect whole = image->rect();
    if (painter.hasClipping()) {
        for (const QRect& rect : transform.map(painter.clipRegion()))
            if (const QRect clipped = rect.intersected(whole); !clipped.isEmpty())
                direct.clips.push_back(clipped);
    } else {
        direct.clips.push_back(whole);
    }
    return direct;
}

void paint_primitive(QPainter& painter, const Primitive& primitive)
{
    paint_primitive(painter, primitive, nullptr);
}

void paint_primitive(QPainter& painter, const Primitive& primitive, const ResolvedCellText* resolved)
{
    painter.save();
    if (primitive.clip)
        painter.setClipRect(detail::to_qrect(*primitive.clip), Qt::IntersectClip);
    painter.setOpacity(primitive.opacity);
    std::visit(
        [&](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, QuadPrimitive>)
                paint_quad(painter, kind);
            else if constexpr (std::is_same_v<T, ShadowPrimitive>)
                paint_shadow(painter, kind);
            else if constexpr (std::is_same_v<T, PathPrimitive>)
                paint_path(painter, kind);
            else if constexpr (std::is_same_v<T, TextPrimitive>)
                paint_text(painter, kind, resolved);
            else if constexpr (std::is_same_v<T, ImagePrimitive>)
                paint_image(painter, kind);
            else if constexpr (std::is_same_v<T, MonochromePrimitive>)
                paint_monochrome(painter, kind);
        },
        primitive.kind);
    painter.restore();
}

namespace {

// The last primitive from `begin` on that paints all of `area` opaquely: what comes before
// it cannot show there (nested panels each fill the window with their background).
std::size_t last_opaque_cover(const std::vector<Primitive>& primitives, std::size_t begin, const QRect& area)
{
    for (std::size_t i = primitives.size(); i > begin; --i)
        if (covers_opaquely(primitives[i - 1], area))
            return i - 1;
    return begin;
}

} // namespace

void paint_scene(QPainter& painter, const Scene& scene, QSize size)
{
    const QRect window(QPoint(0, 0), size);
    const auto& primitives = scene.primitives();
    for (std::size_t i = last_opaque_cover(primitives, 0, window); i < primitives.size(); ++i)
        if (!visible_rect(primitives[i], window).isEmpty())
            paint_primitive(painter, primitives[i]);
}

// Pairs the primitives both frames paint, in paint order (so no pair changed places with
// another); the rest are damage, where they were and where they are.
template<typename Item>
static std::vector<QRect> unpaired(const std::vector<Item>& now, const std::vector<Item>& previous)
{
    const std::size_t before = previous.size();
    std::vector<QRect> damage;
    auto damaged = [&](const QRect& rect) {
        if (!rect.isEmpty())
            damage.push_back(rect);
    };
    auto same = [&](std::size_t i, std::size_t j) {
        return now[i].hash == previous[j].hash && now[i].rect == previous[j].rect;
    };
    // The previous frame's primitives by hash, then position; sorted at the first mismatch
    // (one array: a map of lists cost an allocation per primitive).
    std::vector<std::pair<std::uint64_t, std::size_t>> positions;
    std::size_t j = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (j < before && same(i, j)) {
            ++j;
            continue;
        }
        if (positions.empty()) {
            positions.reserve(before);
            for (std::size_t k = 0; k < before; ++k)
                positions.emplace_back(previous[k].hash, k);
            std::sort(positions.begin(), positions.end());
        }
        std::optional<std::size_t> match;
        for (auto k = std::lower_bound(positions.begin(), positions.end(), std::pair(now[i].hash, j));
             k != positions.end() && k->first == now[i].hash; ++k)
            if (same(i, k->second)) {
                match = k->second;
                break;
            }
        if (!match) {
            damaged(now[i].rect);
            continue;
        }
        for (; j < *match; ++j)
            damaged(previous[j].rect);
        j = *match + 1;
    }
    for (; j < before; ++j)
        damaged(previous[j].rect);
    return damage;
}

// Many small rectangles cost more to clip against than the area between them.
static QRegion join_damage(const std::vector<QRect>& damage)
{
    QRegion region;
    if (damage.size() > 16) {
        QRect bounding;
        for (const QRect& rect : damage)
            bounding |= rect;
        region = bounding;
    } else {
        for (const QRect& rect : damage)
            region += rect;
    }
    return region;
}

// What a box paints for `FramePainter::moved_damage`: one colour (its background, or
// nothing) in every pixel inside its border and clip and away from its corners.
template<typename Item> static void describe_box(const QuadPrimitive& quad, Item& item)
{
    const Edges<float>& bw = quad.border_widths;
    const bool border
        = (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && !quad.border_color.is_transparent();
    item.box = true;
    item.plain = all_zero(quad.radii) && !border;
    item.outer = detail::to_qrect(quad.bounds);
    item.interior = border ? item.outer.adjusted(bw.left, bw.top, -bw.right, -bw.bottom) : item.outer;
    if (item.clip)
        item.interior = item.interior.intersected(*item.clip);
    // The arcs of the outline and of the border's inner edge lie within the largest radius
    // of the corner, as the painter clamps it.
    const float limit = float(std::min(item.outer.width(), item.outer.height())) / 2;
    const float largest
        = std::max({ quad.radii.top_left, quad.radii.top_right, quad.radii.bottom_right, quad.radii.bottom_left });
    item.corner = std::clamp(largest, 0.f, std::max(limit, 0.f));
}

// The whole pixels (logical px) where a box surely paints its one colour: wholly inside
// its interior and outside its corners' squares.
template<typename Item> static QRegion box_interior_pixels(const Item& item)
{
    const QRectF& in = item.interior;
    if (in.isEmpty())
        return {};
    const QRect whole(QPoint(int(std::ceil(in.left())), int(std::ceil(in.top()))),
        QPoint(int(std::floor(in.right())) - 1, int(std::floor(in.bottom())) - 1));
    if (whole.isEmpty())
        return {};
    QRegion pixels(whole);
    if (item.corner > 0) {
        const QRectF& o = item.outer;
        const qreal c = item.corner;
        for (const QRectF& square : { QRectF(o.left(), o.top(), c, c), QRectF(o.right() - c, o.top(), c, c),
                 QRectF(o.left(), o.bottom() - c, c, c), QRectF(o.right() - c, o.bottom() - c, c, c) })
            pixels -= square.toAlignedRect();
    }
    return pixels;
}

void FramePainter::move_pixels(QImage& image, QRect area, QPoint delta, float scale)
{
    const QRect source = QRect(QPoint(int(area.x() * scale), int(area.y() * scale)),
        QSize(int(area.width() * scale), int(area.height() * scale)))
                             .intersected(image.rect());
    const QPoint by(int(delta.x() * scale), int(delta.y() * scale));
    const QRect target = source.translated(by).intersected(image.rect());
    if (target.isEmpty())
        return;
    const int bytes = image.depth() / 8;
    const qsizetype line = image.bytesPerLine();
    uchar* bits = image.bits();
    // Rows in the order that reads each before it is written over.
    for (int n = 0; n < target.height(); ++n) {
        const int y = by.y() > 0 ? target.bottom() - n : target.top() + n;
        std::memmove(bits + y * line + target.left() * bytes,
            bits + (y - by.y()) * line + (target.left() - by.x()) * bytes, std::size_t(target.width() * bytes));
    }
}

QRegion FramePainter::begin_frame(const Scene& scene, bool follows_painted, QSize size)
{
    const QRect window(QPoint(0, 0), size);
    std::swap(items_, previous_items_);
    items_.clear();
    std::vector<std::shared_ptr<const void>> layouts;
    const auto& now = scene.primitives();
    items_.reserve(now.size());
    for (const auto& primitive : now) {
        // What it paints, then where: one pass gives both hashes.
        Item item { visible_rect(primitive, window) };
        Point at;
        item.shape = primitive_shape(primitive, at);
        item.x = at.x, item.y = at.y;
        Hasher h;
        h.add(item.shape), h.add(at);
        if (primitive.clip)
            h.add(*primitive.clip);
        item.hash = h.value();
        if (primitive.clip)
            item.clip = detail::to_qrect(*primitive.clip);
        if (const auto* quad = std::get_if<QuadPrimitive>(&primitive.kind))
            describe_box(*quad, item);
        items_.push_back(item);
        if (const auto* text = std::get_if<TextPrimitive>(&primitive.kind))
            layouts.push_back(text->layout);
    }
    std::swap(layouts_, layouts); // the previous frame's layouts live until this comparison is over
    const bool comparable = follows_painted && size == size_;
    size_ = size;
    scroll_.reset();
    unmoved_damage_ = QRegion(window);
    if (!comparable)
        return QRegion(window);

    std::vector<QRect> damage = unpaired(items_, previous_items_);
    QRegion region = join_damage(damage);
    unmoved_damage_ = region;
    if (scene.move())
        return moved_damage(*scene.move(), region);
    return region;
}

QRegion FramePainter::moved_damage(const Scene::Move& move, const QRegion& damage)
{
    // Only whole pixels move: the move is in whole logical px, and so, at any whole scale,
    // are the device pixels of the whole logical pixels inside the clip (a backing store
    // refuses other scales). The painter's clip holds those and, where the clip's edges
    // cut pixels, the cut ones too: they are left out of the moved area, so that the
    // damage (every primitive that moved, where it was and where it is) paints them.
    const QRectF area_f = detail::to_qrect(move.area).intersected(QRectF(QPoint(0, 0), size_));
    const QRect area(QPoint(int(std::ceil(area_f.left())), int(std::ceil(area_f.top()))),
        QPoint(int(std::floor(area_f.right())) - 1, int(std::floor(area_f.bottom())) - 1));
    const QPoint delta(int(move.delta.x), int(move.delta.y));
    if (area.isEmpty() || float(delta.x()) != move.delta.x || float(delta.y()) != move.delta.y)
        return damage;
    // Where moved pixels land with pixels from inside the clip.
    const QRect kept = area.intersected(area.translated(delta));
    if (kept.isEmpty())
        return damage;
    const QRectF kept_f(kept);
    const auto dx = float(delta.x()), dy = float(delta.y());
    mark_staying_boxes();
    // A primitive's part inside `kept`, by what it paints there: those of this frame as they
    // are, those of the last as the move put them. A box that stays (a background, a
    // rounded and bordered panel around the list) paints one colour inside its border and
    // away from its corners, so there it paints the same moved pixels: the last frame's is
    // taken as staying, and what the move brings from its edges, its corners or outside it
    // onto its inside, or from its inside onto those, is painted.
    std::vector<QRect> edges;
    auto moved_item = [&](const Item& item, QPoint by) -> std::optional<Item> {
        if (item.plain || item.stays) {
            // Also a box outside `kept` whose pixels the move brings into it.
            if (!by.isNull() && item.rect.united(item.rect.translated(by)).intersects(kept)) {
                const QRegion inside = box_interior_pixels(item);
                const QRegion edge = QRegion(item.rect).subtracted(inside);
                const QRegion band
                    = edge.united(edge.translated(by)).united(inside.xored(inside.translated(by))).intersected(kept);
                edges.insert(edges.end(), band.begin(), band.end());
            }
            QRect rect = item.rect.intersected(kept);
            if (rect.isEmpty())
                return std::nullopt;
            return Item { rect, item.hash };
        }
        QRect rect = item.rect.translated(by).intersected(kept);
        if (rect.isEmpty())
            return std::nullopt;
        Hasher h;
        h.add(item.shape);
        h.add(by.isNull() ? item.x : item.x + dx), h.add(by.isNull() ? item.y : item.y + dy);
        QRectF clip = item.clip ? item.clip->translated(by).intersected(kept_f) : kept_f;
        for (qreal edge : { clip.left(), clip.top(), clip.right(), clip.bottom() })
            h.add(std::uint64_t(std::bit_cast<std::uint64_t>(double(edge))));
        return Item { rect, h.value() };
    };
    std::vector<Item> now, before;
    for (const Item& item : items_)
        if (auto moved = moved_item(item, {}))
            now.push_back(*moved);
    for (const Item& item : previous_items_)
        if (auto moved = moved_item(item, delta))
            before.push_back(*moved);
    std::vector<QRect> inside = unpaired(now, before);
    inside.insert(inside.end(), edges.begin(), edges.end());
    // Rows coming into view and edges of boxes: bands far apart, kept apart.
    QRegion moved;
    for (const QRect& rect : inside)
        moved += rect;
    // Moving costs a copy of the area: worth it when it saves painting most of it.
    qint64 repainted = 0;
    for (const QRect& rect : moved)
        repainted += qint64(rect.width()) * rect.height();
    if (repainted * 2 > qint64(kept.width()) * kept.height())
        return damage;
    scroll_ = Scroll { kept.translated(-delta), delta };
    return damage.subtracted(QRegion(kept)).united(moved);
}

void FramePainter::mark_staying_boxes()
{
    // A box with corners or a border stays when the last frame painted one the same at the
    // same place; plain boxes count as staying always (one that moved is painted where it
    // was and where it is either way).
    std::vector<std::pair<std::uint64_t, std::size_t>> last;
    for (std::size_t k = 0; k < previous_items_.size(); ++k) {
        Item& item = previous_items_[k];
        item.stays = false; // as compared with the frame before it
        if (item.box && !item.plain && !item.rect.isEmpty())
            last.emplace_back(item.hash, k);
    }
    std::sort(last.begin(), last.end());
    for (Item& item : items_) {
        if (!item.box || item.plain || item.rect.isEmpty())
            continue;
        for (auto k = std::lower_bound(last.begin(), last.end(), std::pair(item.hash, std::size_t(0)));
             k != last.end() && k->first == item.hash; ++k)
            if (Item& other = previous_items_[k->second]; other.rect == item.rect) {
                item.stays = other.stays = true;
                break;
            }
    }
}

// What one frame's painting inside a region needs; bands of the window share it.
struct RegionPaint {
    const std::vector<Primitive>& primitives;
    const QRegion& region;
    QRect bounding;
    bool whole_window = false;
    std::size_t first = 0; // the first primitive that shows
    bool fill = false; // the background shows below the first
    QColor background;
    std::function<bool(std::size_t)> shows;
};

namespace {

// An opaque rectangle filled straight into a direct target's pixels: the device pixels Qt
// would fill for it (Qt rounds each edge of the mapped rectangle to the nearest pixel),
// without a painter state, a brush and a span function per rectangle.
struct DirectFill {
    std::size_t index = 0; // of the primitive
    QRect rect; // device pixels, inside the image
    std::uint32_t color = 0;
};

// The primitives of `painted` (indexes, in paint order) that fill such a rectangle: a quad
// without corners or border, of an opaque colour, at full opacity, its clip (if any)
// holding it whole.
std::vector<DirectFill> direct_fills(const std::vector<Primitive>& primitives, const std::vector<std::size_t>& painted,
    const DirectTarget& direct, const QTransform& transform)
{
    std::vector<DirectFill> fills;
    const QRect image = direct.image->rect();
    for (const std::size_t i : painted) {
        const Primitive& primitive = primitives[i];
        const auto* quad = std::get_if<QuadPrimitive>(&primitive.kind);
        if (!quad || primitive.opacity < 1 || !all_zero(quad->radii))
            continue;
        const Edges<float>& bw = quad->border_widths;
        if ((bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && !quad->border_color.is_transparent())
            continue;
        const QRectF logical = detail::to_qrect(quad->bounds);
        if (primitive.clip && !detail::to_qrect(*primitive.clip).contains(logical))
            continue;
        const QRgb color = detail::to_qcolor(quad->background).rgba();
        if (qAlpha(color) != 255)
            continue;
        const QRectF mapped = transform.mapRect(logical);
        // Past what a pixel index holds (or not a number), Qt is left to clip it.
        constexpr double kLimit = 1 << 28;
        if (!(std::abs(mapped.left()) < kLimit && std::abs(mapped.top()) < kLimit && std::abs(mapped.right()) < kLimit
                && std::abs(mapped.bottom()) < kLimit))
            continue;
        int x1 = qRound(mapped.x()), y1 = qRound(mapped.y());
        int x2 = qRound(mapped.right()), y2 = qRound(mapped.bottom());
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        fills.push_back({ i, QRect(x1, y1, x2 - x1, y2 - y1).intersected(image), color });
    }
    return fills;
}

// Fills of one paint, each filling only where no later one of them fills: a later opaque
// fill hides whatever was painted there before it, so a panel's background under cell
// backgrounds is written once, not twice.
class FillOcclusion {
public:
    explicit FillOcclusion(const std::vector<DirectFill>& fills)
        : fills_(fills)
    {
        // Fills by the rows of pixels they start in, so each finds the later ones over it
        // without comparing every pair.
        for (std::size_t k = 0; k < fills.size(); ++k) {
            const QRect& rect = fills[k].rect;
            if (rect.isEmpty())
                continue;
            for (int bucket = rect.top() / kBucket; bucket <= rect.bottom() / kBucket; ++bucket) {
                if (std::size_t(bucket) >= buckets_.size())
                    buckets_.resize(std::size_t(bucket) + 1);
                buckets_[std::size_t(bucket)].push_back(k);
            }
        }
    }

    // Fills fill `k` inside the target's clips where no later fill covers it.
    void fill_visible(std::size_t k, const DirectTarget& direct) const
    {
        const QRect& rect = fills_[k].rect;
        if (rect.isEmpty())
            return;
        std::vector<QRect> over; // later fills' pixels inside `rect`, each once
        for (int bucket = rect.top() / kBucket; bucket <= rect.bottom() / kBucket; ++bucket) {
            if (std::size_t(bucket) >= buckets_.size())
                break;
            for (const std::size_t later : buckets_[std::size_t(bucket)]) {
                if (later <= k)
                    continue;
                const QRect& other = fills_[later].rect;
                // Counted in the first bucket both share only.
                if (std::max(rect.top(), other.top()) / kBucket != bucket)
                    continue;
                if (const QRect shared = other.intersected(rect); !shared.isEmpty())
                    over.push_back(shared);
            }
        }
        for (const QRect& clip : direct.clips)
            if (const QRect visible = rect.intersected(clip); !visible.isEmpty())
                fill_except(*direct.image, visible, over, fills_[k].color);
    }

private:
    static constexpr int kBucket = 32;

    // Fills `rect` with `color` except inside `over`, in strips of rows that the same
    // rectangles of `over` cross.
    static void fill_except(QImage& image, const QRect& rect, const std::vector<QRect>& over, std::uint32_t color)
    {
        auto* bits = const_cast<uchar*>(image.constBits()); // the painter holds the image unshared
        const qsizetype stride = image.bytesPerLine();
        auto fill_rows = [&](int top, int bottom, int left, int right) {
            if (right <= left)
                return;
            for (int y = top; y < bottom; ++y)
                std::fill_n(reinterpret_cast<std::uint32_t*>(bits + y * stride) + left, right - left, color);
        };
        if (over.empty()) {
            fill_rows(rect.top(), rect.bottom() + 1, rect.left(), rect.right() + 1);
            return;
        }
        std::vector<int> edges { rect.top(), rect.bottom() + 1 };
        for (const QRect& o : over) {
            edges.push_back(std::clamp(o.top(), rect.top(), rect.bottom() + 1));
            edges.push_back(std::clamp(o.bottom() + 1, rect.top(), rect.bottom() + 1));
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<std::pair<int, int>> covered;
        for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
            const int top = edges[e], bottom = edges[e + 1];
            covered.clear();
            // `over` holds what later fills cover of the whole fill; beside `rect` (one of the
            // clip's rectangles) it covers nothing of it.
            for (const QRect& o : over)
                if (o.top() <= top && o.bottom() + 1 >= bottom && o.left() <= rect.right() && o.right() >= rect.left())
                    covered.emplace_back(std::max(o.left(), rect.left()), std::min(o.right() + 1, rect.right() + 1));
            std::sort(covered.begin(), covered.end());
            int x = rect.left();
            for (const auto& [left, right] : covered) {
                fill_rows(top, bottom, x, left);
                x = std::max(x, right);
            }
            fill_rows(top, bottom, x, rect.right() + 1);
        }
    }

    const std::vector<DirectFill>& fills_;
    std::vector<std::vector<std::size_t>> buckets_;
};

// Paints `area` with `painter`; only primitives that reach logical rows [top, bottom) are
// painted, the device being clipped to them. Cell text comes from `resolved` (by primitive)
// where given.
void paint_region(QPainter& painter, const RegionPaint& area, int top, int bottom,
    const std::vector<std::shared_ptr<const ResolvedCellText>>* resolved,
    const std::function<const QRect&(std::size_t)>& rect_of)
{
    painter.save();
    if (!area.whole_window)
        painter.setClipRegion(area.region);
    if (area.fill)
        for (const QRect& rect : area.region)
            if (rect.bottom() >= top && rect.top() < bottom)
                painter.fillRect(rect, area.background);
    std::vector<std::size_t> painted;
    for (std::size_t i = area.first; i < area.primitives.size(); ++i) {
        if (!area.shows(i))
            continue;
        const QRect& rect = rect_of(i);
        if (rect.bottom() < top || rect.top() >= bottom)
            continue;
        painted.push_back(i);
    }
    const std::optional<DirectTarget> direct = painter.renderHints().testFlag(QPainter::Antialiasing)
            || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        ? std::nullopt
        : direct_target(painter);
    std::vector<DirectFill> fills;
    if (direct)
        fills = direct_fills(area.primitives, painted, *direct, painter.deviceTransform());
    const FillOcclusion occlusion(fills);
    std::size_t next_fill = 0;
    for (const std::size_t i : painted) {
        if (next_fill < fills.size() && fills[next_fill].index == i) {
            occlusion.fill_visible(next_fill, *direct);
            ++next_fill;
            continue;
        }
        paint_primitive(painter, area.primitives[i], resolved ? (*resolved)[i].get() : nullptr);
    }
    painter.restore();
}

// Whether a primitive can be painted off the UI thread, in bands: it uses nothing but its
// painter (Qt text layouts and icon caches are the UI thread's; cell text is looked up
// first), and its pixels do not depend on where the device is cut (Qt strokes a line no
// wider than a device pixel with segments clipped to the device).
bool paints_anywhere(const Primitive& primitive, float scale)
{
    if (const auto* text = std::get_if<TextPrimitive>(&primitive.kind))
        return text->layout && text->layout->cells && primitive.opacity >= 1;
    if (const auto* path = std::get_if<PathPrimitive>(&primitive.kind))
        return path->width * scale > 1;
    return !std::holds_alternative<ImagePrimitive>(primitive.kind)
        && !std::holds_alternative<MonochromePrimitive>(primitive.kind);
}

// Bands claimed one at a time by whichever thread is free: the UI thread paints too, so a
// frame never waits for a worker that has not started, and a worker that starts after the
// last band was taken does nothing.
struct Bands {
    explicit Bands(int count)
        : count(count)
    {
    }
    const int count;
    std::atomic<int> next { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0; // guarded by mutex
    std::function<void(int)> paint; // valid until every band is done

    void run()
    {
        for (int band = next.fetch_add(1); band < count; band = next.fetch_add(1)) {
            paint(band);
            std::lock_guard lock(mutex);
            if (++done == count)
                finished.notify_all();
        }
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done == count; });
    }
};

// Whole logical rows per band that start on a whole device pixel at `scale`; 0 if none.
int row_step(float scale)
{
    for (int step = 1; step <= 8; ++step)
        if (const float device = float(step) * scale; device == std::round(device))
            return step;
    return 0;
}

} // namespace

void FramePainter::paint(QPainter& painter, const Scene& scene, const QRegion& region, QColor background) const
{
    if (region.isEmpty())
        return;
    const auto& primitives = scene.primitives();
    RegionPaint area { primitives, region, region.boundingRect(), false, 0, false, background, {} };
    area.whole_window = area.bounding == QRect(QPoint(0, 0), size_) && region.rectCount() == 1;
    const bool one_rect = region.rectCount() == 1;
    area.shows = [&](std::size_t i) {
        const QRect& rect = items_[i].rect;
        return !rect.isEmpty() && rect.intersects(area.bounding) && (one_rect || region.intersects(rect));
    };
    while (area.first < primitives.size() && !area.shows(area.first))
        ++area.first;
    if (area.first < primitives.size())
        area.first = last_opaque_cover(primitives, area.first, area.bounding);
    area.fill = area.first == primitives.size() || !covers_opaquely(primitives[area.first], area.bounding);
    const auto rect_of = [&](std::size_t i) -> const QRect& { return items_[i].rect; };
    painted_in_bands_ = paint_in_bands(painter, area, rect_of);
    if (!painted_in_bands_)
        paint_region(painter, area, area.bounding.top(), area.bounding.bottom() + 1, nullptr, rect_of);
}

bool FramePainter::paint_in_bands(
    QPainter& painter, const RegionPaint& area, const std::function<const QRect&(std::size_t)>& rect_of) const
{
    // Large areas only, on a plain 32-bit image the painter has not moved or clipped.
    Dispatcher* dispatcher = Dispatcher::current();
    if (!dispatcher || !dispatcher->on_main_thread() || max_band_threads_ < 2 || painter.hasClipping()
        || painter.opacity() < 1 || !painter.device() || painter.device()->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(painter.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return false;
    const QTransform transform = painter.deviceTransform();
    const auto scale = float(transform.m11());
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || !(scale > 0)
        || transform.dx() != 0 || transform.dy() != 0)
        return false;
    const int step = row_step(scale);
    const QRect device_area = transform.mapRect(area.bounding);
    if (step == 0 || double(device_area.width()) * device_area.height() < double(parallel_min_pixels_))
        return false;
    for (std::size_t i = area.first; i < area.primitives.size(); ++i)
        if (area.shows(i) && !paints_anywhere(area.primitives[i], scale))
            return false;

    // Cell text looked up here, on the UI thread, for every band; the cache must not drop
    // masks meanwhile.
    const std::uint64_t generation = glyph_cache_generation();
    std::vector<std::shared_ptr<const ResolvedCellText>> resolved(area.primitives.size());
    for (std::size_t i = area.first; i < area.primitives.size(); ++i)
        if (const auto* text = std::get_if<TextPrimitive>(&area.primitives[i].kind); text && area.shows(i)) {
            resolved[i] = resolve_cell_text(*text, scale, QPointF(0, 0));
            if (!resolved[i])
                return false;
        }
    if (glyph_cache_generation() != generation)
        return false;

    // Bands of whole rows, a few per thread so that uneven ones even out.
    const int top = area.bounding.top() / step * step;
    const int bottom = area.bounding.bottom() + 1;
    const int threads = max_band_threads_;
    const int rows_per_band = std::max(step, ((bottom - top) / (threads * 3) + step - 1) / step * step);
    const int count = (bottom - top + rows_per_band - 1) / rows_per_band;
    if (count < 2)
        return false;
    auto bands = std::make_shared<Bands>(count);
    auto* bits = const_cast<uchar*>(image->constBits()); // the painter holds the image unshared
    const qsizetype stride = image->bytesPerLine();
    bands->paint = [&](int band) {
        const int band_top = top + band * rows_per_band;
        const int band_bottom = std::min(bottom, band_top + rows_per_band);
        const int device_top = int(std::lround(float(band_top) * scale));
        const int device_bottom = std::min(image->height(), int(std::lround(float(band_bottom) * scale)));
        if (device_bottom <= device_top)
            return;
        QImage view(bits + device_top * stride, image->width(), device_bottom - device_top, stride, image->format());
        view.setDevicePixelRatio(scale);
        QPainter band_painter(&view);
        band_painter.translate(0, -band_top);
        paint_region(band_painter, area, band_top, band_bottom, &resolved, rect_of);
    };
    for (int i = 1; i < std::min(threads, count); ++i)
        dispatcher->post_background([bands] { bands->run(); });
    bands->run();
    bands->wait();
    return true;
}

Image render_scene(const Scene& scene, Size size, float scale, Hsla background)
{
    QImage image(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const QSize logical(int(std::ceil(size.width)), int(std::ceil(size.height)));
    // A scene that starts with an opaque fill of the whole image needs no clearing first.
    const auto& primitives = scene.primitives();
    if (primitives.empty() || !covers_opaquely(primitives.front(), QRect(QPoint(0, 0), logical)))
        image.fill(detail::to_qcolor(background));
    QPainter painter(&image);
    paint_scene(painter, scene, logical);
    painter.end();
    auto data = std::make_shared<detail::ImageData>();
    data->image = std::move(image);
    data->scale = scale;
    data->id = detail::next_image_id();
    return Image(std::move(data));
}

} // namespace gui
