/*
 * Compares two rendered windows by texts, primitive count, pixels and element records, tagging
 * each failure with the step.
 */
#include "gui/test/frame_compare.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace gui::test {

// Sizes are checked first so that both images can be read with the same coordinates. The scan goes
// row by row, so the reported pixel is the leftmost one in the topmost differing row.
std::optional<std::string> first_difference(const Image& a, const Image& b)
{
    if (a.pixel_width() != b.pixel_width() || a.pixel_height() != b.pixel_height())
        return "sizes differ";
    for (int y = 0; y < a.pixel_height(); ++y)
        for (int x = 0; x < a.pixel_width(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y)))
                return "first differs at " + std::to_string(x) + "," + std::to_string(y);
    return std::nullopt;
}

void expect_same_frames(const TestWindow& cached, const TestWindow& full, const std::string& step)
{
    EXPECT_EQ(cached.scene().texts(), full.scene().texts()) << step;
    EXPECT_EQ(cached.scene().primitives().size(), full.scene().primitives().size()) << step;
    // Comparing with `nullopt` rather than testing a bool lets a failure print where the frames
    // differ.
    EXPECT_EQ(first_difference(cached.render_image(), full.render_image()), std::nullopt) << step;
    const Size size = full.window().viewport_size();
    EXPECT_EQ(
        first_difference(render_scene(cached.scene(), size, 2, white()), render_scene(full.scene(), size, 2, white())),
        std::nullopt)
        << step << " at scale 2";
    // Flattens each record to the four fields that must agree, so other fields cannot cause a
    // mismatch.
    auto records = [](const TestWindow& w) {
        std::vector<std::tuple<std::string, Bounds, bool, std::string>> out;
        for (const auto& r : w.window().records())
            out.emplace_back(r.global_id, r.bounds, r.visible, r.text);
        return out;
    };
    EXPECT_EQ(records(cached), records(full)) << step;
}

} // namespace gui::test
