/*
 * Pins the numbers of the scroll model with small, hand-checkable views. Rows are 20 px high
 * unless a case says otherwise, so a viewport of 200 px holds ten rows. The expectations cover the
 * visible range, the scroll limit, following the caret and the choice of wheel axis, with values
 * on both sides of several thresholds.
 */
#include "editor/scroll.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

TEST(VisibleRows, OneRuleForEveryReaderOfTheView)
{
    struct Case {
        std::string name;
        uint64_t rows;
        float viewport;
        float scroll_top;
        RowRange expected;
    };
    // Rows of 20 px.
    const std::vector<Case> cases {
        { "no rows", 0, 200, 0, {} },
        { "whole rows", 100, 200, 4.0f, { 4, 14 } },
        { "a cut top row shows one more", 100, 200, 4.5f, { 4, 15 } },
        { "scrolled past the end is clamped", 10, 100, 9.0f, { 8, 10 } },
        { "a partial bottom row is drawn", 100, 210, 0, { 0, 11 } },
        { "fewer rows than fit", 3, 200, 0, { 0, 3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible_rows(c.rows, 20, c.viewport, c.scroll_top), c.expected) << c.name;
}

TEST(ScrollClamp, AllowsUpToThreeRowsPastTheEnd)
{
    EXPECT_FLOAT_EQ(max_scroll_top(10, 20, 100), 8.0f); // 5 rows fit, 3 of overscroll
    EXPECT_FLOAT_EQ(max_scroll_top(100, 20, 200), 93.0f);
    EXPECT_FLOAT_EQ(max_scroll_top(100, 20, 50), 99.0f); // 2.5 rows fit: 1.5 of overscroll
    // 3 - 10 + 3 is negative, so a text that fits does not scroll.
    EXPECT_FLOAT_EQ(max_scroll_top(3, 20, 200), 0.0f);
    EXPECT_FLOAT_EQ(max_scroll_top(10, 0, 100), 8.0f); // unmeasured rows count as 20 px
    EXPECT_FLOAT_EQ(clamp_scroll_top(-3, 10, 20, 100), 0.0f);
    EXPECT_FLOAT_EQ(clamp_scroll_top(5, 0, 20, 100), 0.0f);
}

TEST(ScrollTopForCaret, KeepsTheCaretInView)
{
    // 10 rows visible (200 px), margin 3.
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Margin, 10, 100, 20, 200, 0), 4.0f);
    // Row 6 ends at 7, just where the three-row margin begins (10 - 3), so the view stays. Row 7
    // ends at 8 and scrolls to 7 + 1 + 3 - 10 = 1.
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Margin, 6, 100, 20, 200, 0), 0.0f);
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Margin, 7, 100, 20, 200, 0), 1.0f);
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Outside, 9, 100, 20, 200, 0), 0.0f);
    // `Outside` scrolls later than `Margin`, but once it does it lands on the same top, 4.
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Outside, 10, 100, 20, 200, 0), 4.0f);
    // Row 20 lies above the view, so the top becomes 20 - 3.
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Margin, 20, 100, 20, 200, 30), 17.0f);
    // A view one row high has no margin: the caret row becomes the top row.
    EXPECT_FLOAT_EQ(scroll_top_for_caret(CaretPolicy::Margin, 42, 100, 20, 20, 0), 42.0f);
}

TEST(WheelGesture, LocksOneAxisUntilTheOtherDominates)
{
    EXPECT_EQ(next_wheel_axis(WheelAxis::None, 10, 10), WheelAxis::Vertical);
    // The threshold is 10 * 1.1 = 11, which 12 passes; for a locked axis it is 14, between the 13
    // and 15 below.
    EXPECT_EQ(next_wheel_axis(WheelAxis::None, 12, 10), WheelAxis::Horizontal);
    EXPECT_EQ(next_wheel_axis(WheelAxis::Vertical, 13, 10), WheelAxis::Vertical);
    EXPECT_EQ(next_wheel_axis(WheelAxis::Vertical, 15, 10), WheelAxis::Horizontal);
    EXPECT_EQ(next_wheel_axis(WheelAxis::Horizontal, 10, 13), WheelAxis::Horizontal);
    EXPECT_EQ(next_wheel_axis(WheelAxis::Horizontal, 10, 15), WheelAxis::Vertical);

    auto lines = wheel_deltas({ gui::ScrollDelta::Unit::Lines, { 0, -1 } }, 20);
    EXPECT_FLOAT_EQ(lines.rows, 3.0f);
    // The row height of 17 has no effect on `rows`: -40 / -20 = 2.
    auto pixels = wheel_deltas({ gui::ScrollDelta::Unit::Pixels, { 0, -40 } }, 17);
    EXPECT_FLOAT_EQ(pixels.rows, 2.0f);
}

} // namespace
} // namespace editor
