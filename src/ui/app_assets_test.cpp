/*
 * Checks how AppAssets layers the embedded files over a kit source. An in-memory kit with
 * recognisable contents shows which source answered, a failing one shows when the kit is asked at
 * all, and the last test uses the real kit. Expected bytes come from UiAssets itself, so redrawing
 * an icon breaks nothing, but the listing totals must follow the embedded table.
 */
#include "ui/app_assets.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "kit/assets.h"
#include "ui/ui_assets.h"

namespace ui::assets {
namespace {

// The info and check icons are also embedded, so their text here must never come back; the folder
// and the capitalised path exist only in this source.
std::shared_ptr<gui::MemoryAssetSource> kit_source()
{
    return std::make_shared<gui::MemoryAssetSource>(std::map<std::string, std::string, std::less<>> {
        { "icons/info.svg", "kit info" },
        { "icons/check.svg", "kit check" },
        { "icons/folder.svg", "kit folder" },
        { "Icons/git-branch.svg", "kit odd case" },
    });
}

// A kit source that cannot read anything, to see its errors passed through.
class FailingSource final : public gui::AssetSource {
public:
    Result<std::optional<std::string>> load(std::string_view path) const override
    {
        return platform::fail("could not read asset " + std::string(path));
    }
    Result<std::vector<std::string>> list(std::string_view) const override { return platform::fail("cannot list"); }
};

TEST(AppAssets, OwnFilesReplaceTheKitsAndTheRestPassThrough)
{
    AppAssets assets(kit_source());
    auto info = assets.load("icons/info.svg");
    ASSERT_TRUE(info.has_value() && info->has_value());
    EXPECT_EQ(**info, std::string(*UiAssets::get("icons/info.svg")));

    EXPECT_EQ(assets.load("icons/folder.svg").value(), "kit folder");
    EXPECT_EQ(assets.load("Icons/git-branch.svg").value(), "kit odd case");
    // A backslash path still finds the embedded file rather than falling through to the kit.
    EXPECT_EQ(assets.load("icons\\check.svg").value(), std::string(*UiAssets::get("icons/check.svg")));
    EXPECT_EQ(assets.load("icons/missing.svg").value(), std::nullopt);
    EXPECT_EQ(assets.load("").value(), std::nullopt);
}

TEST(AppAssets, KitErrorsPassThroughForPathsItDoesNotShare)
{
    AppAssets assets(std::make_shared<FailingSource>());
    // The eye icon is embedded, so the failing kit is not consulted; the folder icon is not, so
    // its error surfaces.
    EXPECT_TRUE(assets.load("icons/eye.svg").has_value());
    auto missing = assets.load("icons/folder.svg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(), "could not read asset icons/folder.svg");
    EXPECT_FALSE(assets.list("icons/").has_value());
}

TEST(AppAssets, ListMergesBothSourcesSortedAndOnce)
{
    AppAssets assets(kit_source());
    auto icons = assets.list("icons/").value();
    EXPECT_TRUE(std::ranges::is_sorted(icons));
    EXPECT_EQ(std::ranges::count(icons, "icons/info.svg"), 1);
    EXPECT_EQ(std::ranges::count(icons, "icons/check.svg"), 1);
    EXPECT_EQ(std::ranges::count(icons, "icons/folder.svg"), 1);
    // 39 embedded icons plus the kit's folder; info and check overlap, and "Icons/" does not match
    // the lowercase prefix.
    EXPECT_EQ(icons.size(), 39u + 1u);

    // With no prefix the capitalised path counts too, so the kit adds two to the 169 embedded
    // files.
    EXPECT_EQ(assets.list("").value().size(), 169u + 2u);
    EXPECT_TRUE(assets.list("nothing/").value().empty());
}

TEST(AppAssets, OverKitIconsReplacesTheSixSharedDrawingsOnly)
{
    auto kit = kit::asset_source();
    AppAssets assets(kit);
    for (std::string path : { "icons/check.svg", "icons/circle-check.svg", "icons/ellipsis-vertical.svg",
             "icons/eye.svg", "icons/info.svg", "icons/square-terminal.svg" }) {
        // Without this check the comparison below would also pass for an icon the kit lacks, where
        // nothing is replaced.
        ASSERT_TRUE(kit->load(path).value()) << path << " is in the kit's set";
        EXPECT_EQ(assets.load(path).value(), std::string(*UiAssets::get(path))) << path;
    }
    for (std::string path : { "icons/close.svg", "icons/plus.svg", "icons/search.svg", "icons/chevron-down.svg" }) {
        auto kit_bytes = kit->load(path).value();
        ASSERT_TRUE(kit_bytes) << path;
        EXPECT_EQ(assets.load(path).value(), kit_bytes) << path;
    }
}

} // namespace
} // namespace ui::assets
