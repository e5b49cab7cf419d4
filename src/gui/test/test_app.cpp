/*
 * Drives an `App` on a headless platform and manual clock as a user would, by feeding keys, text
 * and mouse events into a window. Input helpers draw around the events they dispatch, so an event
 * meets an up-to-date frame and its effects are settled before the next step. Elements are looked
 * up by id in the records of the last frame, and their centres become pointer positions. Lookups
 * and scene reads draw first too, so callers need not do it themselves.
 */
#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include "gui/input_handler.h"
#include "gui/platform/qt_platform.h"
#include "gui/text_system.h"

namespace gui::test {

TestApp::TestApp()
{
    ensure_qt_application(true);
    auto platform = std::make_unique<HeadlessPlatform>();
    auto clock = std::make_unique<ManualClock>();
    // The raw pointers are taken before the `App` takes ownership, and serve later to drive the
    // platform and clock it holds.
    platform_ = platform.get();
    clock_ = clock.get();
    app_ = std::make_unique<App>(std::move(platform), std::move(clock));
    app_->text_system().set_family_mapping("DejaVu Sans", "DejaVu Sans Mono");
}

TestApp::~TestApp() = default;

void TestApp::advance_clock(Duration by)
{
    clock_->advance(by);
    run_until_parked();
}

Window& TestWindow::window() const
{
    // Looked up by id on each call instead of being kept, so a closed window is caught here.
    Window* window = app_->app().window(id_);
    assert(window && "test window was closed");
    return *window;
}

HeadlessWindow& TestWindow::platform_window() const
{
    // The cast holds because `TestApp` always builds its `App` on a `HeadlessPlatform`.
    return static_cast<HeadlessWindow&>(window().platform_window());
}

void TestWindow::draw() const
{
    // Queued work runs first so that its changes are part of this frame; the second run handles
    // whatever the drawing itself posted.
    app_->run_until_parked();
    window().draw_if_dirty();
    app_->run_until_parked();
}

void TestWindow::resize(Size size) const
{
    platform_window().resize(size);
    window().refresh();
    draw();
}

// Sends strokes separated by spaces and returns whether the last one was handled, not whether all
// were. Repeated spaces are skipped. A stroke that fails to parse records a failure and stops,
// with the earlier strokes already sent.
bool TestWindow::simulate_keystrokes(std::string_view keystrokes) const
{
    bool handled = false;
    std::size_t start = 0;
    while (start < keystrokes.size()) {
        std::size_t end = keystrokes.find(' ', start);
        if (end == std::string_view::npos)
            end = keystrokes.size();
        if (end > start) {
            auto stroke = Keystroke::parse(keystrokes.substr(start, end - start));
            if (!stroke) {
                ADD_FAILURE() << stroke.error().to_string();
                return false;
            }
            // Fills in the character a real keyboard would supply. Shift with "a" gives "A", but
            // only letters are mapped, so shift with "1" still gives "1". Longer key names other
            // than "space" get no character here.
            if (!stroke->modifiers.blocks_text()) {
                if (stroke->key.size() == 1) {
                    char c = stroke->key[0];
                    if (stroke->modifiers.shift && c >= 'a' && c <= 'z')
                        c = char(c - 'a' + 'A');
                    stroke->key_char = std::string(1, c);
                } else if (stroke->key == "space") {
                    stroke->key_char = " ";
                }
            }
            draw();
            handled = window().dispatch_keystroke(*stroke);
            draw();
        }
        start = end + 1;
    }
    return handled;
}

void TestWindow::simulate_text(std::string_view text) const
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 character: 0xC3 starts two bytes, 0xE2 three
        // and 0xF0 four. Each character is therefore inserted whole, as if typed alone.
        std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        draw();
        // Fetched again for every character, because the draw before it may have changed the
        // handler. With no handler the character is dropped without a failure.
        if (InputHandler* handler = window().input_handler())
            app_->app().batch([&] { handler->replace_text_in_range(std::nullopt, std::string(text.substr(i, len))); });
        i += len;
    }
    draw();
}

void TestWindow::simulate_click(std::string_view id, Modifiers modifiers, int click_count) const
{
    draw();
    auto record = find(id);
    if (!record) {
        ADD_FAILURE() << "no element with id " << id;
        return;
    }
    simulate_click_at(record->bounds.center(), modifiers, click_count);
}

void TestWindow::simulate_click_at(Point position, Modifiers modifiers, int click_count, MouseButton button) const
{
    // Moving first puts the hover state at `position` before the press. The draw between press and
    // release lets the release meet a frame that already reflects the press.
    simulate_mouse_move(position);
    window().dispatch_mouse_down({ button, position, modifiers, click_count });
    draw();
    window().dispatch_mouse_up({ button, position, modifiers, click_count });
    draw();
}

void TestWindow::simulate_mouse_move(Point position, std::optional<MouseButton> pressed) const
{
    window().dispatch_mouse_move({ position, pressed, {} });
    draw();
}

void TestWindow::simulate_scroll(Point position, Point delta, ScrollDelta::Unit unit, TouchPhase phase) const
{
    simulate_mouse_move(position);
    window().dispatch_scroll_wheel({ position, { unit, delta }, {}, phase });
    draw();
}

void TestWindow::simulate_drag_start(std::string_view from) const
{
    draw();
    const ElementRecord* record = window().find_record(std::string(from));
    if (!record) {
        ADD_FAILURE() << "no element with id " << from;
        return;
    }
    // Copied out before the next move, which draws again and may replace the records that `record`
    // points into.
    Point start = record->bounds.center();
    simulate_mouse_move(start);
    window().dispatch_mouse_down({ MouseButton::Left, start, {}, 1 });
    draw();
    // Moves twice the threshold with the left button held, so the press counts as a drag and not a
    // click.
    simulate_mouse_move({ start.x, start.y + 2 * kDragThreshold }, MouseButton::Left);
}

void TestWindow::simulate_drag_over(std::string_view to) const
{
    draw();
    const ElementRecord* record = window().find_record(std::string(to));
    if (!record) {
        ADD_FAILURE() << "no element with id " << to;
        return;
    }
    simulate_drag_over_at(record->bounds.center());
}

void TestWindow::simulate_drag_over_at(Point position) const
{
    simulate_mouse_move(position, MouseButton::Left);
}

void TestWindow::simulate_drop() const
{
    // Releases wherever the last move left the pointer, so the drop target is chosen by the
    // preceding drag-over call.
    window().dispatch_mouse_up({ MouseButton::Left, window().mouse_position(), {}, 1 });
    draw();
}

void TestWindow::simulate_drag_and_drop(std::string_view from, std::string_view to) const
{
    simulate_drag_start(from);
    simulate_drag_over(to);
    simulate_drop();
}

bool TestWindow::dispatch_action(const Action& action) const
{
    draw();
    bool handled = window().dispatch_action(action);
    draw();
    return handled;
}

// Returns a copy, which stays valid when later draws rebuild the records.
std::optional<ElementRecord> TestWindow::find(std::string_view id) const
{
    draw();
    if (const ElementRecord* record = window().find_record(std::string(id)))
        return *record;
    return std::nullopt;
}

const Scene& TestWindow::scene() const
{
    draw();
    return window().scene();
}

Image TestWindow::render_image() const
{
    draw();
    return render_scene(window().scene(), window().viewport_size(), 1, white());
}

Result<void> TestWindow::render_to_image(const std::string& path) const
{
    return render_image().save_png(path);
}

} // namespace gui::test
