/*
 * Turns image and icon sources into pixels and draws them. At each layout an image element
 * resolves its source and keeps either the picture or a placeholder element; prepaint and paint
 * act on what that layout kept, so layout has to come first. Icons settle size and colour at
 * layout and are rasterised while painting, once their box is known. Assets, files and icon masks
 * are kept, failures included, in one app-wide cache.
 */
#include "gui/img.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "gui/asset_source.h"
#include "gui/window.h"

namespace gui {

namespace {

// Decoded images by source, for the life of the app: assets and files are read once.
struct ImageCache {
    std::unordered_map<std::string, ImageLoadState> images;
    std::unordered_map<std::string, Result<Image>> masks;
};

// The cache is an app global created on first use, so nothing has to set it up.
ImageCache& cache(App& app)
{
    if (!app.has_global<ImageCache>())
        app.set_global(ImageCache {});
    return app.global<ImageCache>();
}

// A read that went wrong and a read that found nothing (an empty optional) give different
// messages. Every failure ends as a load state, which the caller can cache like a picture.
ImageLoadState decode(Result<std::optional<std::string>> bytes, const std::string& what, float scale)
{
    if (!bytes)
        return ImageLoadError { bytes.error().to_string() };
    if (!*bytes)
        return ImageLoadError { "no such image: " + what };
    auto image = Image::decode(**bytes, scale);
    if (!image)
        return ImageLoadError { what + ": " + image.error().to_string() };
    return *image;
}

Result<std::optional<std::string>> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened counts as absent, which decode() reports as "no such image".
    if (!in)
        return std::optional<std::string> {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::optional<std::string> { std::move(bytes).str() };
}

} // namespace

ImageLoadState Img::resolve(Window& window, App& app) const
{
    float scale = window.scale_factor();
    if (auto* image = std::get_if<Image>(&source_))
        return *image;
    if (auto* loader = std::get_if<ImageLoader>(&source_))
        return (*loader)(window, app);
    if (auto* bytes = std::get_if<ImageBytes>(&source_)) {
        if (!bytes->bytes)
            return ImageLoadError { "no image bytes" };
        auto image = Image::decode(*bytes->bytes, scale);
        if (!image)
            return ImageLoadError { image.error().to_string() };
        return *image;
    }
    auto& images = cache(app).images;
    // The prefix keeps an asset and a file with the same path apart in the one map.
    std::string key = std::holds_alternative<AssetImage>(source_) ? "asset:" + std::get<AssetImage>(source_).path
                                                                  : "file:" + std::get<FileImage>(source_).path;
    if (auto found = images.find(key); found != images.end())
        return found->second;
    ImageLoadState state = std::holds_alternative<AssetImage>(source_)
        ? decode(app.asset_source().load(std::get<AssetImage>(source_).path), std::get<AssetImage>(source_).path, scale)
        : decode(read_file(std::get<FileImage>(source_).path), std::get<FileImage>(source_).path, scale);
    images.emplace(key, state);
    return state;
}

LayoutId Img::request_layout(Window& window, App& app)
{
    // Clear the last layout's outcome, so a source whose state has changed does not leave both a
    // picture and a placeholder.
    image_ = {};
    placeholder_ = {};
    ImageLoadState state = resolve(window, app);
    if (auto* image = std::get_if<Image>(&state))
        image_ = *image;
    else if (std::holds_alternative<ImageLoading>(state) && loading_)
        placeholder_ = loading_();
    else if (std::holds_alternative<ImageLoadError>(state) && fallback_)
        placeholder_ = fallback_();

    if (placeholder_) {
        LayoutId child = placeholder_.request_layout(window, app);
        return window.request_layout(style_, std::span<const LayoutId>(&child, 1));
    }
    Size natural = image_ ? image_.size() : Size {};
    return window.request_measured_layout(
        style_, [natural](std::optional<float> w, std::optional<float> h, auto, auto) -> Size {
            // Without a natural size there is no aspect ratio, and the divisions below could
            // divide by zero.
            if (natural.width <= 0 || natural.height <= 0)
                return { w.value_or(0), h.value_or(0) };
            // A 200 × 100 image given a width of 50 gets the height 50 * 100 / 200 = 25.
            if (w && !h)
                return { *w, *w * natural.height / natural.width };
            if (h && !w)
                return { *h * natural.width / natural.height, *h };
            return { w.value_or(natural.width), h.value_or(natural.height) };
        });
}

void Img::prepaint(Bounds, Window& window, App& app)
{
    if (placeholder_)
        placeholder_.prepaint(window, app);
}

void Img::paint(Bounds bounds, Window& window, App& app)
{
    if (placeholder_) {
        placeholder_.paint(window, app);
        return;
    }
    if (!image_)
        return;
    window.with_opacity(style_.opacity,
        [&] { window.paint_image(bounds, image_, style_.radii_px(window.rem_size(), bounds.size), grayscale_); });
}

LayoutId Svg::request_layout(Window& window, App&)
{
    Style style = style_;
    // The default applies only when neither side is set, and to the copy, so style_ itself stays
    // auto.
    if (style.width.unit == Length::Unit::Auto && style.height.unit == Length::Unit::Auto)
        style.width = style.height = rems(1);
    TextStyle text = window.text_style();
    style_.text.apply_to(text, window.rem_size());
    // Kept for paint, which tints the mask with it.
    color_ = text.color;
    return window.request_layout(style, {});
}

void Svg::paint(Bounds bounds, Window& window, App& app)
{
    if (path_.empty() || bounds.empty())
        return;
    float scale = window.scale_factor();
    // The key uses whole device pixels: a 16 × 16 box at scale 1.5 is keyed as 24x24, so each
    // drawn size gets its own mask.
    int w = int(std::lround(bounds.size.width * scale)), h = int(std::lround(bounds.size.height * scale));
    std::string key = path_ + "@" + std::to_string(w) + "x" + std::to_string(h);
    auto& masks = cache(app).masks;
    auto found = masks.find(key);
    if (found == masks.end()) {
        // TRY returns early from the enclosing function, and paint returns nothing; inside the
        // lambda the error becomes the Result that is cached.
        Result<Image> mask = [&]() -> Result<Image> {
            auto bytes = TRY(app.asset_source().load(path_));
            if (!bytes)
                return platform::fail("no such icon: " + path_);
            return Image::render_svg_mask(*bytes, bounds.size, scale);
        }();
        found = masks.emplace(key, std::move(mask)).first;
    }
    if (!found->second)
        return;
    window.with_opacity(style_.opacity, [&] { window.paint_monochrome(bounds, *found->second, color_); });
}

} // namespace gui
