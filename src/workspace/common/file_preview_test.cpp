/*
 * Checks the choice of preview and the wrapping of raster bytes. One table of paths is run through
 * all four path functions, so a change that makes them disagree about an extension fails here.
 */
#include "workspace/common/file_preview.h"

#include <gtest/gtest.h>

namespace {

using namespace workspace;
using Kind = FilePreviewKind::Kind;

TEST(FilePreviewKind, DecidesByLowerCasedExtension)
{
    // Extensions are matched whole, so "sqlite3" is not "sqlite", and only "gz" counts in
    // "archive.tar.gz". The dot in "dir.md/" belongs to a directory and is ignored, while
    // "dir.png/" loses its slash and is judged as "dir.png".
    const std::pair<std::string_view, FilePreviewKind> cases[] = {
        { "README.MD", { Kind::Markdown, {} } },
        { "docs/notes.Markdown", { Kind::Markdown, {} } },
        { "page.mdx", { Kind::Markdown, {} } },
        { "Logo.SVG", { Kind::Svg, {} } },
        { "assets/icon.svg", { Kind::Svg, {} } },
        { "photo.JPEG", FilePreviewKind::raster_image(RasterImageFormat::Jpeg) },
        { "scan.Tif", FilePreviewKind::raster_image(RasterImageFormat::Tiff) },
        { "a.png", FilePreviewKind::raster_image(RasterImageFormat::Png) },
        { "a.webp", FilePreviewKind::raster_image(RasterImageFormat::Webp) },
        { "favicon.ico", FilePreviewKind::raster_image(RasterImageFormat::Ico) },
        { "archive.tar.gz", { Kind::Binary, {} } },
        { "font.woff2", { Kind::Binary, {} } },
        { "lib/App.class", { Kind::Binary, {} } },
        { "data.sqlite3", { Kind::Text, {} } },
        { "src/main.rs", { Kind::Text, {} } },
        { "Makefile", { Kind::Text, {} } },
        { ".env", { Kind::Text, {} } },
        { "dir.md/.gitignore", { Kind::Text, {} } },
        { "name.", { Kind::Text, {} } },
        { "dir.png/", FilePreviewKind::raster_image(RasterImageFormat::Png) },
        { "..", { Kind::Text, {} } },
        { "", { Kind::Text, {} } },
        // Only ASCII letters are lower-cased: "ÉPS" stays unknown.
        { "figure.\xc3\x89PS", { Kind::Text, {} } },
        { "x.\xc3\x89md", { Kind::Text, {} } },
        // An extension that is not UTF-8 is no extension.
        { "x.\xff", { Kind::Text, {} } },
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(file_preview_kind(path), kind) << path;
        // `raster_format` is empty in the other rows, so this also checks that they yield no
        // raster format.
        EXPECT_EQ(raster_image_format_for_path(path), kind.raster_format) << path;
        EXPECT_EQ(is_markdown_path(path), kind.kind == Kind::Markdown) << path;
        EXPECT_EQ(is_svg_path(path), kind.kind == Kind::Svg) << path;
    }
}

TEST(RasterImageFromBytes, KeepsBytesUndecodedForRasterPathsOnly)
{
    EXPECT_EQ(raster_image_from_bytes("diagram.svg", "<svg/>"), nullptr);
    EXPECT_EQ(raster_image_from_bytes("notes.txt", "text"), nullptr);

    // Not a valid PNG: decoding waits until the image is drawn.
    auto image = raster_image_from_bytes("a.png", std::string("not a png\0tail", 14));
    // Must stop the test on null, since the next lines dereference the image.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, RasterImageFormat::Png);
    // The explicit length keeps the bytes after the embedded NUL: 9 + 1 + 4 = 14.
    EXPECT_EQ(image->bytes, std::string("not a png\0tail", 14));
    EXPECT_EQ(raster_image_from_bytes("Photo.JPG", "x")->format, RasterImageFormat::Jpeg);
}

} // namespace
