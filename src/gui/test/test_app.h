#pragma once

// Test support for views: an app on Qt's offscreen platform with fixed fonts, a manual
// clock and a headless window whose frames are drawn on demand. Input is simulated above
// Qt, through the same dispatch the desktop uses.
//
//   gui::test::TestApp t;
//   auto window = t.open_window<MyView>([](Window&, App& app) { return app.new_entity(MyView{}); });
//   window.simulate_keystrokes("ctrl-k");
//   EXPECT_EQ(window.find("title")->text, "Norla");

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/clock.h"
#include "gui/platform.h"
#include "gui/window.h"

namespace gui::test {

class TestApp;

class TestWindow {
public:
    TestWindow(TestApp& app, WindowId id)
        : app_(&app)
        , id_(id)
    {
    }

    Window& window() const;
    HeadlessWindow& platform_window() const;
    // Draws pending frames (running pending work first).
    void draw() const;
    void resize(Size size) const;

    // Blank-separated keystrokes ("ctrl-k escape a"); a key without ctrl/alt/cmd types
    // its character. Returns whether the last one was handled.
    bool simulate_keystrokes(std::string_view keystrokes) const;
    // Types `text` into the focused input handler, one character at a time.
    void simulate_text(std::string_view text) const;
    // Press and release at the centre of the element with this id (a test failure when
    // no such element is on screen).
    void simulate_click(std::string_view id, Modifiers modifiers = {}, int click_count = 1) const;
    void simulate_click_at(
        Point position, Modifiers modifiers = {}, int click_count = 1, MouseButton button = MouseButton::Left) const;
    void simulate_mouse_move(Point position, std::optional<MouseButton> pressed = std::nullopt) const;
    void simulate_scroll(Point position, Point delta, ScrollDelta::Unit unit = ScrollDelta::Unit::Pixels,
        TouchPhase phase = TouchPhase::Moved) const;
    bool dispatch_action(const Action& action) const;

    // Drag and drop as a hand does it: press on the centre of the element `from` and move
    // past the drag threshold with the button held (the drag starts), then move to the
    // centre of `to` (or to `position`), drawing a frame at each step. The button stays
    // down until `simulate_drop` releases it where the pointer is.
    void simulate_drag_start(std::string_view from) const;
    void simulate_drag_over(std::string_view to) const;
    void simulate_drag_over_at(Point position) const;
    void simulate_drop() const;
    // All of the above in one.
    void simulate_drag_and_drop(std::string_view from, std::string_view to) const;

    // The element with this id in the last frame.
    std::optional<ElementRecord> find(std::string_view id) const;
    const Scene& scene() const;
    Image render_image() const;
    // Writes the current frame as PNG.
    Result<void> render_to_image(const std::string& path) const;

private:
    TestApp* app_;
    WindowId id_;
};

class TestApp {
public:
    TestApp();
    ~TestApp();

    App& app() { return *app_; }
    operator App&() { return *app_; }
    HeadlessPlatform& platform() { return *platform_; }
    ManualClock& clock() { return *clock_; }

    // Runs background work, effects and frames until nothing is pending.
    void run_until_parked() { app_->run_until_parked(); }
    // Moves the clock on, firing due timers, then runs until parked.
    void advance_clock(Duration by);

    // Opens a window of `size` whose root view is `build(Window&, App&) -> Entity<V>`,
    // and draws its first frame.
    template<typename V, typename F> TestWindow open_window(F&& build, Size size = { 800, 600 })
    {
        WindowOptions options;
        options.size = size;
        auto handle = gui::open_window<V>(*app_, options, std::forward<F>(build));
        TestWindow window(*this, handle->id());
        window.draw();
        return window;
    }

private:
    HeadlessPlatform* platform_ = nullptr;
    ManualClock* clock_ = nullptr;
    std::unique_ptr<App> app_;
};

} // namespace gui::test
