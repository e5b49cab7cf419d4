// Behaviour that runs on the app clock: the caret blink and the skeleton's pulse, driven
// by the test app's manual clock.

#include <gtest/gtest.h>

#include <chrono>

#include "gui/div.h"
#include "gui/scene.h"
#include "kit/skeleton.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;
using namespace std::chrono_literals;

// Quads painted in `color` (alpha ignored).
std::vector<gui::QuadPrimitive> quads_in(const gui::Scene& scene, gui::Hsla color)
{
    std::vector<gui::QuadPrimitive> out;
    // Hue, saturation and lightness are compared exactly, which works because the expected colour
    // comes from the same theme. Alpha may vary with an animation, but a fully transparent quad is
    // not counted as painted.
    for (const auto& p : scene.primitives())
        if (auto* q = std::get_if<gui::QuadPrimitive>(&p.kind))
            if (q->background.h == color.h && q->background.s == color.s && q->background.l == color.l
                && q->background.a > 0)
                out.push_back(*q);
    return out;
}

TEST(CaretBlink, BlinksWhileFocusedSolidAfterTypingAndStopsOnBlur)
{
    gui::test::TestApp t;
    std::optional<gui::Entity<InputState>> input;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) -> gui::AnyElement {
        // The builder can run again for later frames, so the state is created once and kept
        // outside it; a new entity would lose focus and blink state.
        if (!input)
            input = InputState::create(window, app);
        return gui::div().p(gui::px(20)).child(text_input(*input).id("field").w(gui::px(200)));
    });
    // Draws a fresh frame before looking, so callers need no draw of their own. The width limit
    // tells the thin caret from wider quads of the same colour.
    auto caret_painted = [&] {
        w.draw();
        auto caret = Theme::of(t.app()).colors.caret;
        return std::ranges::any_of(quads_in(w.scene(), caret), [](const auto& q) { return q.bounds.size.width < 3; });
    };
    const auto half = InputState::kCaretBlink;
    EXPECT_FALSE(caret_painted()); // not focused

    input->read(t.app()).focus(w.window());
    w.draw();
    EXPECT_TRUE(caret_painted());
    t.advance_clock(half);
    EXPECT_FALSE(caret_painted());
    t.advance_clock(half);
    EXPECT_TRUE(caret_painted());

    // Typing and moving show the caret and start the blink over.
    t.advance_clock(half - 100ms);
    // Typing comes 100ms before the caret would hide. Without a restart it would be hidden after
    // the next half - 1ms; with one, it hides exactly 1ms later.
    w.simulate_text("a");
    t.advance_clock(half - 1ms);
    EXPECT_TRUE(caret_painted());
    t.advance_clock(1ms);
    EXPECT_FALSE(caret_painted());
    // The caret is hidden at this point, so seeing it right after the key proves that movement
    // shows it at once.
    w.simulate_keystrokes("left");
    EXPECT_TRUE(caret_painted());
    t.advance_clock(half);
    EXPECT_FALSE(caret_painted());

    // Blurred: no caret and no more frames for it.
    w.window().blur();
    EXPECT_FALSE(caret_painted());
    // A blink timer still running would mark the window dirty within these four half periods.
    for (int i = 0; i < 4; ++i) {
        t.advance_clock(half);
        EXPECT_FALSE(w.window().is_dirty());
    }
    // Focused again: it starts visible.
    input->read(t.app()).focus(w.window());
    EXPECT_TRUE(caret_painted());
}

// A window in the background wakes nobody: the caret stands visible with no timer until
// the window is active again, when it blinks as before.
TEST(CaretBlink, StopsWhileTheWindowIsInactive)
{
    gui::test::TestApp t;
    std::optional<gui::Entity<InputState>> input;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) -> gui::AnyElement {
        if (!input)
            input = InputState::create(window, app);
        return gui::div().p(gui::px(20)).child(text_input(*input).id("field").w(gui::px(200)));
    });
    const auto half = InputState::kCaretBlink;
    input->read(t.app()).focus(w.window());
    w.draw();
    t.advance_clock(half);
    w.draw();
    EXPECT_FALSE(input->read(t.app()).caret_visible()) << "blinks while active";

    // The flag is set directly on the platform window, so a refresh and a draw follow to let the
    // input see the change.
    w.platform_window().active = false;
    w.window().refresh();
    w.draw();
    t.advance_clock(half);
    w.draw();
    EXPECT_TRUE(input->read(t.app()).caret_visible());
    // A caret that kept blinking would also be visible half a period after being hidden. The
    // stopped flag and the empty timer list tell the two cases apart.
    EXPECT_TRUE(input->read(t.app()).blink_stopped());
    EXPECT_EQ(t.clock().pending_timers(), 0u);

    w.platform_window().active = true;
    w.window().refresh();
    w.draw();
    EXPECT_FALSE(input->read(t.app()).blink_stopped());
    t.advance_clock(half);
    w.draw();
    EXPECT_FALSE(input->read(t.app()).caret_visible()) << "blinks again once active";
}

TEST(Skeleton, PulsesOnTheAppClockAtItsSizeAndRadius)
{
    // Strength falls from 1 to 0.5 at mid-pulse and returns to 1, so consecutive pulses join
    // without a jump.
    EXPECT_FLOAT_EQ(Skeleton::strength(0ms), 1.f);
    EXPECT_FLOAT_EQ(Skeleton::strength(Skeleton::kPulse / 2), 0.5f);
    EXPECT_FLOAT_EQ(Skeleton::strength(Skeleton::kPulse), 1.f);

    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) {
        return gui::div().p(gui::px(10)).child(skeleton().w(gui::px(120)).h(gui::px(12)).rounded(gui::px(4)));
    });
    auto color = Theme::of(t.app()).colors.skeleton;
    auto block = [&] {
        auto quads = quads_in(w.scene(), color);
        EXPECT_EQ(quads.size(), 1u);
        // The size check above does not end the lambda, so an empty result needs a fallback before
        // front().
        return quads.empty() ? gui::QuadPrimitive {} : quads.front();
    };
    // The phase is the clock time modulo the pulse length. If a pulse were 2s and the clock stood
    // 300ms into one, the test would advance 1700ms to reach full strength.
    auto into_pulse = std::chrono::nanoseconds(t.clock().now().time_since_epoch() % Skeleton::kPulse);
    if (into_pulse.count() > 0)
        t.advance_clock(Skeleton::kPulse - into_pulse); // the start of a pulse
    w.window().refresh();
    w.draw();
    EXPECT_EQ(block().bounds.size.width, 120);
    EXPECT_EQ(block().bounds.size.height, 12);
    EXPECT_EQ(block().radii.top_left, 4);
    EXPECT_TRUE(w.window().animation_requested());
    float strong = block().background.a;

    t.advance_clock(Skeleton::kPulse / 2);
    w.window().refresh();
    w.draw();
    // Compared with the alpha measured at full strength, so the test does not depend on the
    // theme's own alpha value.
    EXPECT_NEAR(block().background.a, strong * 0.5f, 0.01f);
}

} // namespace
} // namespace kit
