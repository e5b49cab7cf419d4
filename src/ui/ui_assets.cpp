/*
 * Looks up embedded files by path in a table that has to stay sorted by bytes, since get finds its
 * entry by binary search; list walks the whole table.
 */
#include "ui/ui_assets.h"

#include <algorithm>
#include <string>

#include "ui/embedded_files.h"

namespace ui::assets {

namespace {
std::string_view path_of(const EmbeddedFile& file)
{
    return file.path;
}
} // namespace

std::optional<std::string_view> UiAssets::get(std::string_view path)
{
    std::string normalised(path);
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    auto files = embedded_files();
    auto hit = std::ranges::lower_bound(files, std::string_view(normalised), {}, path_of);
    // The search yields the first path not below the wanted one, so a missing file lands on a
    // larger path or the end.
    if (hit == files.end() || path_of(*hit) != normalised)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(hit->bytes), hit->size);
}

std::vector<std::string_view> UiAssets::list(std::string_view prefix)
{
    std::vector<std::string_view> paths;
    for (const auto& file : embedded_files())
        if (path_of(file).starts_with(prefix))
            paths.push_back(path_of(file));
    return paths;
}

} // namespace ui::assets
