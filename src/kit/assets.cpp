/*
 * Serves the files compiled into the program as an asset source, with every lookup reading the one
 * embedded table.
 */
#include "kit/assets.h"

#include <algorithm>

#include "kit/embedded_icons.h"

namespace kit {
namespace {

std::string_view path_of(const assets::EmbeddedFile& file)
{
    return file.path;
}

} // namespace

Result<std::optional<std::string>> KitAssets::load(std::string_view path) const
{
    auto files = assets::embedded_files();
    // Binary search needs the table sorted by path; out of order, load could miss a file that list
    // still finds.
    auto hit = std::ranges::lower_bound(files, path, {}, path_of);
    if (hit == files.end() || path_of(*hit) != path)
        return std::optional<std::string> {};
    // Copies by stored size, so zero bytes inside a file do not cut it short.
    return std::optional<std::string> { std::string(reinterpret_cast<const char*>(hit->bytes), hit->size) };
}

Result<std::vector<std::string>> KitAssets::list(std::string_view prefix) const
{
    std::vector<std::string> paths;
    for (const auto& file : assets::embedded_files())
        if (path_of(file).starts_with(prefix))
            paths.emplace_back(path_of(file));
    return paths;
}

std::shared_ptr<KitAssets> asset_source()
{
    static const auto source = std::make_shared<KitAssets>();
    return source;
}

} // namespace kit
