#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/scene.h"
#include "kit/tabs.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Six tabs and a trailing one in a bar 300 px wide: the strip holds about two of them.
class TabBarOverflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.emplace(test::open_kit_window(t,
            [this](Window&, App&) {
                auto bar = tab_bar("bar");
                for (const std::string& name : names)
                    bar.tab(name);
                bar.trailing_tab(gui::AnyElement("Manage tabs"))
                    .selected(selected)
                    .on_click([this](std::size_t i, Window&, App&) { clicked.push_back(i); });
                return gui::div().w(gui::px(300)).child(std::move(bar));
            },
            { 400, 200 }));
        w->draw();
    }
    gui::Bounds strip() { return w->find(tab_strip_id("bar").text)->bounds; }
    gui::Bounds tab(std::size_t i) { return w->find("tab-" + std::to_string(i))->bounds; }
    // Whether tab `i` is drawn whole inside the strip.
    bool shown_whole(std::size_t i)
    {
        return tab(i).left() >= strip().left() - 0.5f && tab(i).right() <= strip().right() + 0.5f;
    }
    // The fade's steps painted at the strip's left or right end.
    bool faded(bool left)
    {
        const gui::Bounds s = strip();
        for (const auto& primitive : w->scene().primitives()) {
            const auto* quad = std::get_if<gui::QuadPrimitive>(&primitive.kind);
            if (!quad || quad->background.a <= 0 || quad->background.a >= 1 || quad->bounds.size.width > 4)
                continue;
            if (left ? quad->bounds.left() == s.left() : quad->bounds.right() == s.right())
                return true;
        }
        return false;
    }

    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> w;
    std::vector<std::string> names { "Overview", "Readme", "Code", "Pull Requests", "Issues", "Discussions" };
    std::optional<std::size_t> selected = 0;
    std::vector<std::size_t> clicked;
};

TEST_F(TabBarOverflowTest, TheTrailingTabStaysInViewAndTheWheelBringsTheLastTab)
{
    ASSERT_LE(strip().right(), 300.f);
    const gui::Bounds manage = w->find("tab-6")->bounds;
    EXPECT_GE(manage.left(), strip().right());
    EXPECT_LE(manage.right(), 300.f);
    EXPECT_FALSE(shown_whole(5));
    EXPECT_TRUE(faded(false));
    EXPECT_FALSE(faded(true));

    // A vertical wheel, as most mice have, scrolls the strip sideways to its end.
    for (int i = 0; i < 20; ++i)
        w->simulate_scroll(strip().center(), { 0, -40 });
    EXPECT_TRUE(shown_whole(5));
    EXPECT_TRUE(faded(true));
    EXPECT_FALSE(faded(false));
    EXPECT_EQ(w->find("tab-6")->bounds, manage) << "the trailing tab scrolled";
    w->simulate_click("tab-5");
    w->simulate_click("tab-6");
    EXPECT_EQ(clicked, (std::vector<std::size_t> { 5, 6 }));

    // A sideways wheel brings the first tab back.
    for (int i = 0; i < 20; ++i)
        w->simulate_scroll(strip().center(), { 40, 0 });
    EXPECT_TRUE(shown_whole(0));
}

TEST_F(TabBarOverflowTest, ADragScrollsTheStripAndClicksNoTab)
{
    const gui::Point start = tab(1).center();
    w->simulate_mouse_move(start);
    w->window().dispatch_mouse_down({ gui::MouseButton::Left, start, {}, 1 });
    w->draw();
    w->simulate_drag_over_at({ start.x - 150, start.y });
    w->simulate_drop();
    EXPECT_TRUE(clicked.empty()) << "the release after a drag clicked a tab";
    EXPECT_NEAR(tab(1).center().x, start.x - 150, 0.5f);
    // The strip stops at its end however far the pointer goes.
    w->simulate_mouse_move(tab(3).center());
    w->window().dispatch_mouse_down({ gui::MouseButton::Left, tab(3).center(), {}, 1 });
    w->simulate_drag_over_at({ tab(3).center().x - 2000, start.y });
    w->simulate_drop();
    EXPECT_TRUE(shown_whole(5));
    EXPECT_NEAR(tab(5).right(), strip().right(), 0.5f);
    // A press without a drag is a click.
    w->simulate_click("tab-5");
    EXPECT_EQ(clicked, (std::vector<std::size_t> { 5 }));
}

TEST_F(TabBarOverflowTest, ANewSelectionScrollsItsTabIntoView)
{
    for (std::size_t i : { 5u, 0u, 4u, 2u }) {
        SCOPED_TRACE(i);
        selected = i;
        w->window().refresh();
        w->draw();
        EXPECT_TRUE(shown_whole(i));
    }
    // A selection outside the strip (the trailing tab) leaves the strip where it is.
    const float before = tab(2).left();
    selected = 6;
    w->window().refresh();
    w->draw();
    EXPECT_EQ(tab(2).left(), before);

    // A tab made at the trailing tab's index and selected in the same change, as a list
    // created from "Manage tabs" is, comes into view.
    names.push_back("Projects");
    w->window().refresh();
    w->draw();
    EXPECT_TRUE(shown_whole(6));
}

// For a person to look at: both edges faded, with a tab in the middle selected.
TEST_F(TabBarOverflowTest, ScreenshotsLightAndDark)
{
    selected = 3;
    w->window().refresh();
    w->draw();
    ASSERT_TRUE(faded(true) && faded(false));
    ASSERT_TRUE(test::capture_light_and_dark(t, *w, "kit", "tabs-overflow"));
}

TEST(TabBar, TabsThatFitNeitherScrollNorFade)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) {
        return gui::div().w(gui::px(600)).child(tab_bar("bar").tab("A").tab("B").trailing_tab("Manage").selected(0));
    });
    const gui::Bounds strip = w.find(tab_strip_id("bar").text)->bounds;
    const gui::Bounds before = w.find("tab-1")->bounds;
    w.simulate_scroll(strip.center(), { 0, -40 });
    EXPECT_EQ(w.find("tab-1")->bounds, before);
    // The trailing tab follows the last tab rather than the bar's end.
    EXPECT_LT(w.find("tab-2")->bounds.right(), 300.f);
}

} // namespace
} // namespace kit
