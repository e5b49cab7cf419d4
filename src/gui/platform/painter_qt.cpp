// Rasterises a Scene with QPainter.

#include <QPainter>
#include <QPainterPath>

#include <cmath>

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
            p.fillRect(to_qrect_public(q.bounds), detail::to_qcolor(q.background));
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
        QPainterPath ring = outer.subtracted(rounded_path(inner_bounds, inner_radii));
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
    p.drawImage(to_qrect_public(image.bounds), source);
}

void paint_monochrome(QPainter& p, const MonochromePrimitive& mono)
{
    if (!mono.mask)
        return;
    const QImage& mask = mono.mask.data()->image;
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(detail::to_qcolor(mono.color));
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, mask);
    tint.end();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(to_qrect_public(mono.bounds), tinted);
}

void paint_text(QPainter& p, const TextPrimitive& text)
{
    if (!text.layout || !text.layout->layout)
        return;
    p.setRenderHint(QPainter::TextAntialiasing, true);
    text.layout->layout->draw(&p, QPointF(text.origin.x, text.origin.y));
}

} // namespace

QRectF to_qrect_public(Bounds b)
{
    return detail::to_qrect(b);
}

void paint_scene(QPainter& painter, const Scene& scene)
{
    for (const auto& primitive : scene.primitives()) {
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
                    paint_text(painter, kind);
                else if constexpr (std::is_same_v<T, ImagePrimitive>)
                    paint_image(painter, kind);
                else if constexpr (std::is_same_v<T, MonochromePrimitive>)
                    paint_monochrome(painter, kind);
            },
            primitive.kind);
        painter.restore();
    }
}

Image render_scene(const Scene& scene, Size size, float scale, Hsla background)
{
    QImage image(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(detail::to_qcolor(background));
    QPainter painter(&image);
    paint_scene(painter, scene);
    painter.end();
    auto data = std::make_shared<detail::ImageData>();
    data->image = std::move(image);
    data->scale = scale;
    data->id = detail::next_image_id();
    return Image(std::move(data));
}

} // namespace gui
