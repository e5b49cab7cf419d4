#pragma once

// The caret's blink: visible for 500 ms, hidden for 500 ms. Every movement, edit or click
// pauses it, which shows the caret at once and holds it for 500 ms after the last pause.
// Each scheduled step carries the epoch it was scheduled with and acts only while that
// epoch is current, so a step scheduled before a pause never toggles the caret.

#include "gui/app.h"
#include "gui/task.h"

#include <chrono>
#include <cstdint>

namespace editor {

class CursorBlink {
public:
    static constexpr std::chrono::milliseconds kInterval { 500 };

    // A visible, blinking caret.
    static gui::Entity<CursorBlink> create(gui::App& app);

    bool visible() const { return visible_; }
    bool paused() const { return paused_; }
    uint64_t epoch() const { return epoch_; }

    void pause_blinking(gui::Context<CursorBlink>& cx);

private:
    void schedule_step(uint64_t epoch, gui::Context<CursorBlink>& cx);
    void blink(uint64_t epoch, gui::Context<CursorBlink>& cx);
    void resume(uint64_t epoch, gui::Context<CursorBlink>& cx);

    uint64_t epoch_ = 1;
    bool paused_ = false;
    bool visible_ = true;
    gui::Task<void> step_;
};

} // namespace editor
