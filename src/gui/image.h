#pragma once

// A decoded raster image (shared, immutable). Decoding and pixels live in the platform
// layer; this handle is what elements and scenes pass around.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/color.h"
#include "gui/geometry.h"
#include "platform/base/error.h"

namespace gui {

namespace detail {
struct ImageData;
}

class Image {
public:
    Image() = default;
    explicit Image(std::shared_ptr<const detail::ImageData> data);

    // Decodes PNG, JPEG, GIF, WebP or SVG bytes (SVG at its natural size × `scale`).
    // With `max_pixels` above zero, an image that would need more pixels fails before
    // anything is allocated (a small file can declare a huge picture).
    static Result<Image> decode(std::string_view bytes, float scale = 1, std::int64_t max_pixels = 0);
    // Renders SVG bytes at `scale` times their natural size.
    static Result<Image> render_svg(std::string_view svg_bytes, float scale);
    // An SVG drawn as a mask of `size` px (× `scale`): alpha is kept, colour comes
    // from the painter's tint.
    static Result<Image> render_svg_mask(std::string_view svg_bytes, Size size, float scale);

    explicit operator bool() const { return data_ != nullptr; }
    int pixel_width() const;
    int pixel_height() const;
    // Natural size in logical px (pixels / the scale it was made for).
    Size size() const;
    Rgba pixel(int x, int y) const;
    Result<void> save_png(const std::string& path) const;
    std::uint64_t id() const;

    const detail::ImageData* data() const { return data_.get(); }

private:
    std::shared_ptr<const detail::ImageData> data_;
};

} // namespace gui
