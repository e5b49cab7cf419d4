// Image decoding and SVG rendering on QImage / QSvgRenderer.

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <cmath>

#include "gui/image.h"
#include "gui/platform/qt_types.h"

namespace gui {

namespace detail {
std::uint64_t next_image_id()
{
    // The first id handed out is 1, which leaves 0 to mean "no image" in `Image::id`. The atomic
    // counter keeps ids distinct when several threads create images.
    static std::atomic<std::uint64_t> last { 0 };
    return ++last;
}
} // namespace detail

namespace {

bool looks_like_svg(std::string_view bytes)
{
    // Skips white space and the three bytes of a UTF-8 byte order mark, in whatever order they
    // come.
    auto start = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start == std::string_view::npos)
        return false;
    // After an XML declaration the "<svg" tag must lie within these 512 bytes. After a leading
    // comment, which can be long, the whole input is searched.
    std::string_view head = bytes.substr(start, 512);
    return head.starts_with("<svg") || (head.starts_with("<?xml") && head.find("<svg") != std::string_view::npos)
        || (head.starts_with("<!--") && bytes.find("<svg") != std::string_view::npos);
}

Image wrap(QImage image, float scale)
{
    auto data = std::make_shared<detail::ImageData>();
    data->image = std::move(image);
    data->scale = scale;
    data->id = detail::next_image_id();
    return Image(std::move(data));
}

// Draws the document stretched to `pixels`; an empty size selects the document's own default size.
Result<QImage> render(std::string_view svg, QSize pixels)
{
    QSvgRenderer renderer(QByteArray(svg.data(), qsizetype(svg.size())));
    if (!renderer.isValid())
        return platform::fail("invalid svg");
    if (pixels.isEmpty())
        pixels = renderer.defaultSize();
    if (pixels.isEmpty())
        return platform::fail("svg has no size");
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` has undefined contents, so areas the drawing leaves out would otherwise show
    // garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

bool too_large(QSize size, std::int64_t max_pixels)
{
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, more than a 32-bit `int` holds. A
    // limit of 0 or less means no limit.
    return max_pixels > 0 && std::int64_t(size.width()) * std::int64_t(size.height()) > max_pixels;
}

} // namespace

Image::Image(std::shared_ptr<const detail::ImageData> data)
    : data_(std::move(data))
{
}

Result<Image> Image::decode(std::string_view bytes, float scale, std::int64_t max_pixels)
{
    if (looks_like_svg(bytes)) {
        if (max_pixels > 0) {
            QSvgRenderer renderer(QByteArray(bytes.data(), qsizetype(bytes.size())));
            // The limit applies to the scaled size: 100 by 50 at scale 2 counts as 200 × 100 =
            // 20000 pixels. It is checked before an image of that size is allocated.
            QSizeF natural = QSizeF(renderer.defaultSize()) * scale;
            if (natural.width() * natural.height() > double(max_pixels))
                return platform::fail("image too large");
        }
        return render_svg(bytes, scale);
    }
    // Wraps the caller's bytes without a copy, which works because the reader is done with them
    // before this function returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size before `read()`, so an oversized image is refused without
    // decoding its pixels.
    if (too_large(reader.size(), max_pixels))
        return platform::fail("image too large");
    QImage image = reader.read();
    if (image.isNull())
        return platform::fail("unsupported or corrupt image");
    // Raster images get scale 1 whatever `scale` was passed, so their logical size equals their
    // pixel size.
    return wrap(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), 1);
}

Result<Image> Image::render_svg(std::string_view svg_bytes, float scale)
{
    QSvgRenderer renderer(QByteArray(svg_bytes.data(), qsizetype(svg_bytes.size())));
    if (!renderer.isValid())
        return platform::fail("invalid svg");
    QSize natural = renderer.defaultSize();
    // 24 units at scale 1.5 give 36 pixels. The minimum of 1 keeps a tiny drawing from rounding to
    // 0, which `render` would take as a request for the default size.
    QSize pixels(std::max(1, int(std::lround(natural.width() * scale))),
        std::max(1, int(std::lround(natural.height() * scale))));
    QImage image = TRY(render(svg_bytes, pixels));
    return wrap(std::move(image), scale);
}

Result<Image> Image::render_svg_mask(std::string_view svg_bytes, Size size, float scale)
{
    // The caller's size decides here, not the document's: 16 by 16 at scale 1.25 gives 20 by 20
    // pixels, even for a drawing of other proportions.
    QSize pixels(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))));
    QImage image = TRY(render(svg_bytes, pixels));
    return wrap(std::move(image), scale);
}

int Image::pixel_width() const
{
    return data_ ? data_->image.width() : 0;
}
int Image::pixel_height() const
{
    return data_ ? data_->image.height() : 0;
}

Size Image::size() const
{
    if (!data_)
        return {};
    // Converts back to logical units: 36 pixels at scale 1.5 are 24 again.
    return { float(data_->image.width()) / data_->scale, float(data_->image.height()) / data_->scale };
}

Rgba Image::pixel(int x, int y) const
{
    // Positions outside the image and an empty image both read as transparent black.
    if (!data_ || x < 0 || y < 0 || x >= data_->image.width() || y >= data_->image.height())
        return { 0, 0, 0, 0 };
    // `pixelColor` undoes the premultiplication of the stored format, so the colour parts are
    // returned independent of alpha.
    QColor c = data_->image.pixelColor(x, y);
    return { float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF()) };
}

Result<void> Image::save_png(const std::string& path) const
{
    if (!data_)
        return platform::fail("no image to save");
    if (!data_->image.save(QString::fromStdString(path), "PNG"))
        return platform::fail("could not write " + path);
    return {};
}

std::uint64_t Image::id() const
{
    return data_ ? data_->id : 0;
}

} // namespace gui
