#pragma once

// Images and icons.
//
// `img(source)` shows a raster image (or an SVG rendered as one) from an asset, a file,
// bytes, a ready `Image`, or a loader called at each layout. Without a set size it takes
// the image's natural size; with one side set the other follows the aspect ratio. While a
// source is loading or failed, the `loading`/`fallback` element shows instead (nothing
// when absent).
//
// `svg().path("icons/check.svg")` draws an asset SVG as a mask in the current text colour
// (or `text_color`), at its style size (1 rem square by default).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gui/element.h"
#include "gui/image.h"
#include "gui/style.h"

namespace gui {

struct ImageLoading { };
struct ImageLoadError {
    std::string message;
};
using ImageLoadState = std::variant<ImageLoading, Image, ImageLoadError>;

struct AssetImage {
    std::string path;
};
struct FileImage {
    std::string path;
};
struct ImageBytes {
    std::shared_ptr<const std::string> bytes;
};
using ImageLoader = std::function<ImageLoadState(Window&, App&)>;
using ImageSource = std::variant<AssetImage, FileImage, ImageBytes, Image, ImageLoader>;

class Img final : public Element, public Styled<Img> {
public:
    explicit Img(ImageSource source)
        : source_(std::move(source))
    {
    }
    Style& style() { return style_; }
    Img&& grayscale(bool on = true)
    {
        grayscale_ = on;
        return std::move(*this);
    }
    Img&& loading(std::function<AnyElement()> build)
    {
        loading_ = std::move(build);
        return std::move(*this);
    }
    Img&& fallback(std::function<AnyElement()> build)
    {
        fallback_ = std::move(build);
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ImageLoadState resolve(Window& window, App& app) const;

    ImageSource source_;
    Style style_;
    bool grayscale_ = false;
    std::function<AnyElement()> loading_, fallback_;
    Image image_;
    AnyElement placeholder_;
};

inline Img img(ImageSource source)
{
    return Img(std::move(source));
}

class Svg final : public Element, public Styled<Svg> {
public:
    Style& style() { return style_; }
    Svg&& path(std::string asset_path)
    {
        path_ = std::move(asset_path);
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::string path_;
    Style style_;
    Hsla color_;
};

inline Svg svg()
{
    return Svg();
}

} // namespace gui
