#pragma once

// Which preview a page offers for a file, decided from its name alone: rendered markdown,
// SVG, a raster image, nothing (binary) or text. Pure functions, callable from any thread.
//
// A path's extension is the text after the last "." of its last component, when that
// component holds a "." that is not its first character ("file.tar.gz" → "gz", "name." →
// "", ".gitignore" and "Makefile" → none); an extension that is not valid UTF-8 counts as
// none. Extensions are compared after lower-casing ASCII letters only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace workspace {

enum class RasterImageFormat { Png, Jpeg, Webp, Gif, Bmp, Tiff, Ico };

struct FilePreviewKind {
    enum class Kind { RasterImage, Markdown, Svg, Binary, Text };

    Kind kind = Kind::Text;
    // Set exactly when `kind` is `RasterImage`.
    std::optional<RasterImageFormat> raster_format;

    static FilePreviewKind raster_image(RasterImageFormat format) { return { Kind::RasterImage, format }; }
    bool operator==(const FilePreviewKind&) const = default;
};

// Extension "svg".
[[nodiscard]] bool is_svg_path(std::string_view path);
// Extension "md", "mdx" or "markdown".
[[nodiscard]] bool is_markdown_path(std::string_view path);
// The raster format named by the extension; none for other extensions and for none.
[[nodiscard]] std::optional<RasterImageFormat> raster_image_format_for_path(std::string_view path);
// Markdown, then SVG, then a raster format, then a known binary extension; else text.
[[nodiscard]] FilePreviewKind file_preview_kind(std::string_view path);

// Encoded image bytes with their format, shared between the page and the renderer. The
// bytes are kept exactly as read: they are decoded only when the image is drawn, so a
// broken file shows the renderer's failure rather than disappearing here.
struct RasterImage {
    RasterImageFormat format = RasterImageFormat::Png;
    std::string bytes;
    bool operator==(const RasterImage&) const = default;
};

// A shared image holding `bytes` unchanged when `path` names a raster format; none (the
// bytes dropped) otherwise.
[[nodiscard]] std::shared_ptr<const RasterImage> raster_image_from_bytes(std::string_view path, std::string bytes);

} // namespace workspace
