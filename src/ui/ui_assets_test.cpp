/*
 * Checks the embedded table and its lookup: the sorted order that the binary search relies on, the
 * contents behind each interface icon's path, and the path rules of get.
 */
#include "ui/ui_assets.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/ui_icon_name.h"

namespace ui::assets {
namespace {

TEST(UiAssets, TableIsSortedByBytesWithoutDuplicates)
{
    auto paths = UiAssets::list("");
    EXPECT_EQ(paths.size(), 169u);
    // Looks for a neighbouring pair whose left path is greater or equal, so one check catches both
    // wrong order and duplicates.
    EXPECT_TRUE(std::ranges::adjacent_find(paths, std::ranges::greater_equal {}) == paths.end());
    // 39 and 130 add up to the 169 above, so no path lies outside the two folders.
    EXPECT_EQ(UiAssets::list("icons/").size(), 39u);
    EXPECT_EQ(UiAssets::list("file-icons/").size(), 130u);
    EXPECT_TRUE(UiAssets::list("nothing/").empty());
}

TEST(UiAssets, EveryInterfaceIconIsAnOutlineSvg)
{
    // Runs from 0 to the last enumerator; an icon added after SlidersHorizontal is left untested
    // unless this bound moves.
    for (int i = 0; i <= static_cast<int>(icons::UiIconName::SlidersHorizontal); ++i) {
        auto path = icons::path(static_cast<icons::UiIconName>(i));
        ASSERT_TRUE(path.starts_with("icons/")) << path;
        auto contents = UiAssets::get(path);
        ASSERT_TRUE(contents.has_value()) << path;
        EXPECT_NE(contents->find("<svg"), std::string_view::npos) << path;
        EXPECT_NE(contents->find("currentColor"), std::string_view::npos) << path;
    }
}

TEST(UiAssets, GetReadsBackslashesAsSlashesAndIsCaseSensitive)
{
    auto forward = UiAssets::get("icons/git-branch.svg");
    ASSERT_TRUE(forward.has_value());
    auto backward = UiAssets::get("icons\\git-branch.svg");
    ASSERT_TRUE(backward.has_value());
    EXPECT_EQ(backward->data(), forward->data()); // borrowed, not copied
    EXPECT_TRUE(UiAssets::get("file-icons\\toml\\dark.svg").has_value());

    for (auto missing : { "Icons/git-branch.svg", "icons/git-branch", "icons/", "", "icons/git-branch.svg/" })
        EXPECT_FALSE(UiAssets::get(missing).has_value()) << missing;
}

} // namespace
} // namespace ui::assets
