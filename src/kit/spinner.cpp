/*
 * Draws a ring of dots that fade with their distance behind a leading dot. The leader is worked
 * out from the steady clock at each paint, so no state is kept between frames and spinners painted
 * together turn in step.
 */
#include "kit/spinner.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "gui/scene.h"
#include "gui/window.h"
#include "kit/theme.h"

namespace kit {
namespace {

constexpr int kDots = 8;

class SpinnerElement final : public gui::Element {
public:
    SpinnerElement(gui::Length size, gui::Hsla color)
        : size_(size)
        , color_(color)
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App&) override
    {
        gui::Style style;
        style.width = style.height = size_;
        style.shrink = 0;
        return window.request_layout(style, {});
    }
    void paint(gui::Bounds bounds, gui::Window& window, gui::App&) override
    {
        using namespace std::chrono;
        auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        // The lead moves on one dot every 100 ms, a full turn in 800 ms.
        int lead = int((ms / 100) % kDots);
        float side = std::min(bounds.size.width, bounds.size.height);
        float dot = std::max(1.5f, side / 6);
        // Measured to the dots' centres, so their outer edges just reach the box.
        float radius = side / 2 - dot / 2;
        gui::Point c = bounds.center();
        for (int i = 0; i < kDots; ++i) {
            // The quarter turn taken off puts dot 0 at the top.
            float angle = float(i) / kDots * 2 * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2;
            // Adding `kDots` keeps the remainder from going negative: lead 1 and dot 3 give 6.
            int age = (lead - i + kDots) % kDots;
            gui::QuadPrimitive quad;
            quad.bounds = gui::bounds(
                c.x + radius * std::cos(angle) - dot / 2, c.y + radius * std::sin(angle) - dot / 2, dot, dot);
            // From 1 at the lead down to about 0.26 at age 7.
            quad.background = color_.opacity(1.f - float(age) / kDots * 0.85f);
            quad.radii = { dot / 2, dot / 2, dot / 2, dot / 2 };
            window.paint_quad(quad);
        }
        window.request_animation_frame();
    }

private:
    gui::Length size_;
    gui::Hsla color_;
};

} // namespace

gui::AnyElement Spinner::into_element() &&
{
    auto& app = gui::App::current();
    gui::Hsla color = color_.value_or(Theme::of(app).colors.muted_foreground);
    return gui::AnyElement(std::make_unique<SpinnerElement>(size_, color));
}

} // namespace kit
