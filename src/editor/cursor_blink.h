#pragma once

// The caret's blink: visible for 500 ms, hidden for 500 ms. Every movement, edit or click
// pauses it, which shows the caret at once and holds it for 500 ms after the last pause.
// Each scheduled step carries the epoch it was scheduled with and acts only while that
// epoch is current, so a step scheduled before a pause never toggles the caret.
//
// It blinks only where a frame shows it: each frame that draws the caret says whether it
// may blink there (focused, in the active window). A caret that is not to blink, or that
// no frame drew since the last step, stands visible with no timer running, so an editor
// out of focus, out of sight or in a window in the background never wakes the program.

#include "gui/app.h"
#include "gui/task.h"

#include <chrono>
#include <cstdint>

namespace editor {

class CursorBlink {
public:
    static constexpr std::chrono::milliseconds kInterval { 500 };

    // A visible caret that starts blinking once a frame shows it.
    static gui::Entity<CursorBlink> create(gui::App& app);

    bool visible() const { return visible_; }
    bool paused() const { return paused_; }
    bool blinking() const { return blinking_; }
    uint64_t epoch() const { return epoch_; }

    void pause_blinking(gui::Context<CursorBlink>& cx);
    // From a frame that draws the caret: whether it blinks there. Changes nothing drawn,
    // so the frame may call it before reading visible().
    void shown(bool blink, gui::Context<CursorBlink>& cx);

private:
    void schedule_step(uint64_t epoch, gui::Context<CursorBlink>& cx);
    void blink(uint64_t epoch, gui::Context<CursorBlink>& cx);
    void resume(uint64_t epoch, gui::Context<CursorBlink>& cx);
    // Toggles the caret and schedules the next step while frames still show it; stops
    // with the caret visible otherwise.
    void step(gui::Context<CursorBlink>& cx);
    void stop(gui::Context<CursorBlink>& cx);

    uint64_t epoch_ = 1;
    bool paused_ = false;
    bool visible_ = true;
    bool blinking_ = false;
    bool shown_since_step_ = false;
    gui::Task<void> step_;
};

} // namespace editor
