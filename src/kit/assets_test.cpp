/*
 * Checks that the kit's embedded icons can be listed, loaded and painted by name, and that `init`
 * leaves an application's own icon source in place. The first test goes from the asset source
 * itself to a drawn window; the second compares the installed source before and after `init`.
 */
#include <gtest/gtest.h>

#include "gui/asset_source.h"
#include "gui/div.h"
#include "gui/scene.h"
#include "kit/actions.h"
#include "kit/assets.h"
#include "kit/icon.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

std::size_t painted_icons(const gui::Scene& scene)
{
    return std::ranges::count_if(
        scene.primitives(), [](const auto& p) { return std::holds_alternative<gui::MonochromePrimitive>(p.kind); });
}

TEST(KitIcons, NamesResolveThroughTheAppsAssetSource)
{
    auto paths = asset_source()->list("icons/").value();
    EXPECT_GE(paths.size(), 40u);
    for (const auto& path : paths) {
        auto bytes = asset_source()->load(path).value();
        ASSERT_TRUE(bytes) << path;
        EXPECT_NE(bytes->find("<svg"), std::string::npos) << path;
    }
    // The binary search also checks the order of `list`: an unsorted result could fail here even
    // with the icon present.
    for (std::string name :
        { "close", "check", "plus", "minus", "search", "chevron-down", "settings-2", "github", "triangle-alert" })
        EXPECT_TRUE(std::ranges::binary_search(paths, icon(name).path())) << name;
    // A missing file is a successful result holding nothing, so `value()` is still valid.
    EXPECT_EQ(asset_source()->load("icons/no-such-icon.svg").value(), std::nullopt);

    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) {
        return gui::h_flex()
            .child(gui::div().id("known").child(icon("close")))
            .child(gui::div().id("unknown").child(icon("no-such-icon")));
    });
    w.draw();
    // Two icons are laid out but only "close" has a drawing, hence one primitive.
    EXPECT_EQ(painted_icons(w.scene()), 1u);
    EXPECT_GT(w.find("unknown")->bounds.size.width, 0); // a missing drawing keeps its space
}

TEST(KitIcons, InitKeepsAnApplicationSourceThatHasIcons)
{
    gui::test::TestApp t;
    auto own = std::make_shared<gui::MemoryAssetSource>();
    // One file under "icons/" is enough for this source to count as having icons.
    own->insert("icons/close.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\"/></svg>");
    t.app().set_asset_source(own);
    init(t.app());
    EXPECT_EQ(&t.app().asset_source(), own.get());
}

} // namespace
} // namespace kit
