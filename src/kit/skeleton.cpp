/*
 * Paints a placeholder as one rounded quad whose opacity follows the app clock. The theme's colour
 * and default radius are looked up when the element is made, while the opacity is worked out at
 * each paint, which then asks for another frame to keep the pulse going.
 */
#include "kit/skeleton.h"

#include <cmath>
#include <numbers>

#include "gui/executor.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "kit/theme.h"

namespace kit {
namespace {

class SkeletonElement final : public gui::Element {
public:
    SkeletonElement(gui::Length width, gui::Length height, gui::Length radius, gui::Hsla color)
        : width_(width)
        , height_(height)
        , radius_(radius)
        , color_(color)
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App&) override
    {
        gui::Style style;
        style.width = width_;
        style.height = height_;
        // Keeps the block at its size when a flex parent runs short of room.
        style.shrink = 0;
        return window.request_layout(style, {});
    }
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        auto now = app.dispatcher().clock().now().time_since_epoch();
        gui::QuadPrimitive quad;
        quad.bounds = bounds;
        // At most half the shorter side: a radius of 20 on a 100 by 16 block becomes 8.
        float r = std::min(radius_.to_pixels(window.rem_size()), std::min(bounds.size.width, bounds.size.height) / 2);
        quad.radii = { r, r, r, r };
        quad.background = color_.opacity(Skeleton::strength(now));
        window.paint_quad(quad);
        window.request_animation_frame();
    }

private:
    gui::Length width_, height_, radius_;
    gui::Hsla color_;
};

} // namespace

float Skeleton::strength(std::chrono::nanoseconds since_start)
{
    auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(kPulse).count();
    double phase = double(since_start.count() % period) / double(period);
    // Stays between 0.5 and 1: 0 ms gives 1, 500 ms gives 0.75, 1000 ms gives 0.5.
    return float(0.75 + 0.25 * std::cos(2 * std::numbers::pi * phase));
}

gui::AnyElement Skeleton::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    return gui::AnyElement(std::make_unique<SkeletonElement>(
        width_, height_, radius_.value_or(gui::px(theme.radius)), theme.colors.skeleton));
}

} // namespace kit
