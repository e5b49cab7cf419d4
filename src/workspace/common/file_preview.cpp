/*
 * Chooses a preview from the text of a path, without looking at the file itself. The public
 * functions all rest on `lowered_extension`, which takes the last component from `file_name` and
 * lower-cases what follows its last dot. The result is compared whole with the tables below, and
 * an extension found in none of them means text.
 */
#include "workspace/common/file_preview.h"

#include "workspace/core/unicode_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace workspace {

namespace {

// Entries in these tables must be lower case and without the dot, because they are compared with
// an already lowered extension.
constexpr std::array<std::string_view, 3> kMarkdownExtensions = { "md", "mdx", "markdown" };

constexpr std::array<std::pair<std::string_view, RasterImageFormat>, 9> kRasterExtensions = { {
    { "png", RasterImageFormat::Png },
    { "jpg", RasterImageFormat::Jpeg },
    { "jpeg", RasterImageFormat::Jpeg },
    { "webp", RasterImageFormat::Webp },
    { "gif", RasterImageFormat::Gif },
    { "bmp", RasterImageFormat::Bmp },
    { "tif", RasterImageFormat::Tiff },
    { "tiff", RasterImageFormat::Tiff },
    { "ico", RasterImageFormat::Ico },
} };

// The array size must match the number of entries: spare slots would be empty views, and the empty
// extension of "name." would then count as binary.
constexpr std::array<std::string_view, 34> kBinaryExtensions = { "gz", "xz", "7z", "so", "db", "pdf", "zip", "tar",
    "tgz", "bz2", "rar", "mp3", "wav", "ogg", "aac", "m4a", "mp4", "mov", "avi", "mkv", "ttf", "otf", "eot", "jar",
    "exe", "dll", "flac", "webm", "woff", "wasm", "woff2", "dylib", "class", "sqlite" };

// The last component of `path`, as a path library names it: trailing "/" and "."
// components do not count; ".." and an empty path have none.
std::optional<std::string_view> file_name(std::string_view path)
{
    // Repeats because removing one ending can expose another: "dir.png/./" becomes "dir.png/.",
    // then "dir.png/", then "dir.png".
    while (true) {
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        if (path == ".")
            return std::nullopt;
        if (path.size() >= 2 && path.ends_with("/.")) {
            path.remove_suffix(1);
            continue;
        }
        break;
    }
    // Without a slash `rfind` gives `npos`, and adding 1 wraps to 0, so the whole path is the
    // name.
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "..")
        return std::nullopt;
    return name;
}

// The extension of `path`, ASCII-lower-cased.
std::optional<std::string> lowered_extension(std::string_view path)
{
    auto name = file_name(path);
    if (!name)
        return std::nullopt;
    auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string_view extension = name->substr(dot + 1);
    if (!is_valid_utf8(extension))
        return std::nullopt;
    return ascii_lowercase(extension);
}

template<typename Table> bool contains(const Table& table, std::string_view extension)
{
    return std::find(table.begin(), table.end(), extension) != table.end();
}

std::optional<RasterImageFormat> raster_format_for_extension(std::string_view extension)
{
    for (const auto& [text, format] : kRasterExtensions) {
        if (text == extension)
            return format;
    }
    return std::nullopt;
}

} // namespace

bool is_svg_path(std::string_view path)
{
    // An empty optional compares unequal to the text, so a path without an extension gives false.
    return lowered_extension(path) == "svg";
}

bool is_markdown_path(std::string_view path)
{
    auto extension = lowered_extension(path);
    return extension && contains(kMarkdownExtensions, *extension);
}

std::optional<RasterImageFormat> raster_image_format_for_path(std::string_view path)
{
    auto extension = lowered_extension(path);
    if (!extension)
        return std::nullopt;
    return raster_format_for_extension(*extension);
}

FilePreviewKind file_preview_kind(std::string_view path)
{
    auto extension = lowered_extension(path);
    if (!extension)
        return { FilePreviewKind::Kind::Text, std::nullopt };
    // The tables share no entry today; the order of these checks decides the outcome once an
    // extension is added to two of them.
    if (contains(kMarkdownExtensions, *extension))
        return { FilePreviewKind::Kind::Markdown, std::nullopt };
    if (*extension == "svg")
        return { FilePreviewKind::Kind::Svg, std::nullopt };
    if (auto format = raster_format_for_extension(*extension))
        return FilePreviewKind::raster_image(*format);
    if (contains(kBinaryExtensions, *extension))
        return { FilePreviewKind::Kind::Binary, std::nullopt };
    return { FilePreviewKind::Kind::Text, std::nullopt };
}

std::shared_ptr<const RasterImage> raster_image_from_bytes(std::string_view path, std::string bytes)
{
    auto format = raster_image_format_for_path(path);
    if (!format)
        return nullptr;
    // The bytes are moved into the image, so a large file is not copied here.
    return std::make_shared<const RasterImage>(RasterImage { *format, std::move(bytes) });
}

} // namespace workspace
