#pragma once

// Internal to the Qt backend: the Qt objects behind the framework's opaque handles, and
// conversions. Only `gui/platform/*.cpp` include this.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/text_system.h"

namespace gui {
struct CellTextLine;
}

namespace gui::detail {

struct ImageData {
    QImage image;
    float scale = 1;
    std::uint64_t id = 0;
};

struct TextLayoutData {
    std::string text;
    QString qtext;
    std::unique_ptr<QTextLayout> layout;
    std::vector<TextRun> runs;
    float font_size = 0;
    float line_height = 0; // wrapped layouts: the fixed line pitch
    bool wrapped = false;
    float width = 0;
    float height = 0;
    float ascent = 0;
    float descent = 0;
    // Where drawing the layout at (0, 0) can change pixels.
    QRectF paint_bounds;
    // Text on a fixed pitch (gui/cell_text.h) instead of a Qt layout: the origin is the
    // row's top-left and `line_height` the row's height.
    std::shared_ptr<const CellTextLine> cells;

    // Index maps, built on the first position query.
    mutable std::vector<int> utf8_to_utf16; // size text.size() + 1; -1 inside a character
    mutable std::vector<std::size_t> utf16_to_utf8; // size qtext.size() + 1

    void ensure_maps() const;
    // UTF-16 position of the first character boundary at or after `byte`.
    int utf16_at_or_after(std::size_t byte) const;
    std::size_t utf8_of(int utf16) const;
};

inline QColor to_qcolor(Hsla c)
{
    Rgba rgba = c.to_rgba();
    return QColor::fromRgbF(rgba.r, rgba.g, rgba.b, rgba.a);
}

inline QRectF to_qrect(Bounds b)
{
    return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

inline QString to_qstring(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::uint64_t next_image_id();

} // namespace gui::detail
