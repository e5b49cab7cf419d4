/*
 * A path found in the embedded table never reaches the kit, while a listing asks the kit first and
 * gives up on its error before adding the embedded paths.
 */
#include "ui/app_assets.h"

#include <algorithm>
#include <cassert>

#include "ui/ui_assets.h"

namespace ui::assets {

AppAssets::AppAssets(std::shared_ptr<const gui::AssetSource> kit)
    : kit_(std::move(kit))
{
    assert(kit_);
}

Result<std::optional<std::string>> AppAssets::load(std::string_view path) const
{
    if (auto own = UiAssets::get(path))
        return std::optional<std::string> { std::string(*own) };
    return kit_->load(path);
}

Result<std::vector<std::string>> AppAssets::list(std::string_view prefix) const
{
    auto paths = TRY(kit_->list(prefix));
    for (auto own : UiAssets::list(prefix))
        paths.emplace_back(own);
    // std::unique drops only adjacent repeats, so the sort has to come first.
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

} // namespace ui::assets
