// The scroll bar as a hand meets it over a long column: the thumb's size, the strip that
// takes the pointer and widens the thumb, a drag over the whole track, and paging.

#include <gtest/gtest.h>

#include "gui/div.h"
#include "gui/measured_list.h"
#include "kit/scroll_column.h"
#include "kit/scrollbar.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

// A column of 2,000 rows of 30 px, measured as they are built (the list counts rows it has
// not built yet with a guess of 48 px, as a long timeline does), in a window 300 by 400.
struct Fixture {
    static constexpr std::size_t kRows = 2000;
    gui::test::TestApp t;
    gui::ListState list { 300, 48 };
    gui::FocusHandle focus = gui::FocusHandle::create();
    std::optional<gui::test::TestWindow> w;

    Fixture()
    {
        list.reset(kRows);
        w.emplace(test::open_kit_window(t,
            [this](gui::Window&, gui::App&) -> gui::AnyElement {
                auto rows = gui::list(list, [](std::size_t i, gui::Window&, gui::App&) {
                    return gui::AnyElement(gui::div()
                                               .id(gui::ElementId("row", std::int64_t(i)))
                                               .h(gui::px(30))
                                               .child("Row " + std::to_string(i)));
                });
                return scroll_column(
                    "column", gui::div().id("rows").child(std::move(rows)), list.scroll_handle(), focus)
                    .size_full();
            },
            { 300, 400 }));
        w->draw();
    }

    gui::Bounds bar() const { return w->find("scroll-column-scrollbar").value().bounds; }
    // The thumb as painted: the quad on the strip shorter than the track.
    gui::Bounds thumb() const
    {
        const gui::Bounds strip = bar();
        std::optional<gui::Bounds> found;
        for (const gui::Primitive& primitive : w->scene().primitives()) {
            const auto* quad = std::get_if<gui::QuadPrimitive>(&primitive.kind);
            if (quad && quad->bounds.left() >= strip.left() && quad->bounds.right() <= strip.right()
                && quad->bounds.size.height < strip.size.height - 0.5f)
                found = quad->bounds;
        }
        EXPECT_TRUE(found) << "a thumb is painted";
        return found.value_or(gui::Bounds {});
    }
    float top() const { return -list.scroll_handle().offset().y; }
    bool shows(std::size_t row) const
    {
        auto found = w->find("row-" + std::to_string(row));
        return found && found->bounds.top() >= 0 && found->bounds.bottom() <= 400.5f;
    }
};

TEST(Scrollbar, OverTwoThousandRowsTheThumbIsLongAndTheStripWideEnoughToGrab)
{
    Fixture f;
    const gui::Bounds strip = f.bar();
    EXPECT_FLOAT_EQ(strip.right(), 300) << "along the right edge";
    EXPECT_GE(strip.size.width, 14) << "the strip that takes the pointer";
    const gui::Bounds resting = f.thumb();
    EXPECT_GE(resting.size.height, 24) << "long enough to grab, however long the column";
    EXPECT_LE(resting.size.width, 6) << "a thin line at rest";
    EXPECT_LE(resting.right(), strip.right());

    // On the strip, away from the line, the thumb widens.
    f.w->simulate_mouse_move({ strip.left() + 1, strip.center().y });
    f.w->draw();
    const gui::Bounds hovered = f.thumb();
    EXPECT_GE(hovered.size.width, 10) << "wider under the pointer";
    EXPECT_FLOAT_EQ(hovered.top(), resting.top());
    EXPECT_FLOAT_EQ(hovered.size.height, resting.size.height);
    f.w->simulate_mouse_move({ strip.left() - 40, strip.center().y });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.thumb().size.width, resting.size.width) << "thin again once the pointer leaves";
}

TEST(Scrollbar, ADragFromTheThumbsTopToTheTracksEndReachesTheLastRow)
{
    Fixture f;
    const gui::Bounds strip = f.bar();
    const gui::Bounds thumb = f.thumb();
    // Grabbed by its very top, at the strip's left edge, far from the line drawn at rest.
    const gui::Point grab { strip.left() + 1, thumb.top() + 0.5f };
    auto& window = f.w->window();
    f.w->simulate_mouse_move(grab);
    window.dispatch_mouse_down({ gui::MouseButton::Left, grab, {}, 1 });
    f.w->simulate_mouse_move({ grab.x, strip.bottom() }, gui::MouseButton::Left);
    f.w->draw();
    f.w->draw(); // the rows measured at the end settle the column's height
    window.dispatch_mouse_up({ gui::MouseButton::Left, { grab.x, strip.bottom() }, {}, 1 });
    f.w->draw();
    EXPECT_TRUE(f.shows(Fixture::kRows - 1)) << "the last row";
    EXPECT_FLOAT_EQ(f.thumb().bottom(), strip.bottom()) << "the thumb at the track's end";

    // And back: the thumb's bottom to the track's top is the first row again.
    const gui::Bounds at_end = f.thumb();
    const gui::Point back { grab.x, at_end.bottom() - 0.5f };
    f.w->simulate_mouse_move(back);
    window.dispatch_mouse_down({ gui::MouseButton::Left, back, {}, 1 });
    f.w->simulate_mouse_move({ grab.x, strip.top() }, gui::MouseButton::Left);
    f.w->draw();
    window.dispatch_mouse_up({ gui::MouseButton::Left, { grab.x, strip.top() }, {}, 1 });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.top(), 0);
    EXPECT_TRUE(f.shows(0));
}

TEST(Scrollbar, PressingTheTrackPagesTowardsThePointer)
{
    Fixture f;
    const gui::Bounds strip = f.bar();
    const float page = 400 - 40; // the view less what stays in sight
    f.w->simulate_click_at({ strip.center().x, strip.bottom() - 2 });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.top(), page) << "a page down, not a jump to the pointer";
    EXPECT_TRUE(f.shows(std::size_t(page / 30) + 1));
    f.w->simulate_click_at({ strip.center().x, strip.bottom() - 2 });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.top(), 2 * page);
    f.w->simulate_click_at({ strip.center().x, strip.top() + 2 });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.top(), page) << "above the thumb: a page up";
}

} // namespace
} // namespace kit
