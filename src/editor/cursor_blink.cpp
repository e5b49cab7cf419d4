/*
 * Blinks the caret with a chain of one-shot timers: shown starts it, blink or resume checks the
 * epoch, and step toggles the caret and schedules the next one. step_ holds the latest timer task.
 */
#include "editor/cursor_blink.h"

namespace editor {

gui::Entity<CursorBlink> CursorBlink::create(gui::App& app)
{
    return app.new_entity<CursorBlink>([](gui::Context<CursorBlink>&) {
        CursorBlink blink;
        return blink;
    });
}

void CursorBlink::shown(bool blink, gui::Context<CursorBlink>& cx)
{
    // Set before the early return, because step stops the blinking when no frame has reported
    // since the last one.
    shown_since_step_ = true;
    if (blink == blinking_)
        return;
    blinking_ = blink;
    visible_ = true;
    paused_ = false;
    step_ = {};
    uint64_t epoch = ++epoch_;
    if (blink)
        schedule_step(epoch, cx);
}

void CursorBlink::schedule_step(uint64_t epoch, gui::Context<CursorBlink>& cx)
{
    step_ = gui::timer(kInterval).then(
        cx.weak_entity(), [epoch](CursorBlink& self, gui::Context<CursorBlink>& cx) { self.blink(epoch, cx); });
}

void CursorBlink::blink(uint64_t epoch, gui::Context<CursorBlink>& cx)
{
    if (epoch != epoch_ || paused_)
        return;
    step(cx);
}

void CursorBlink::step(gui::Context<CursorBlink>& cx)
{
    if (!shown_since_step_) {
        stop(cx);
        return;
    }
    shown_since_step_ = false;
    visible_ = !visible_;
    cx.notify();
    // The new epoch makes any step scheduled earlier a no-op.
    schedule_step(++epoch_, cx);
}

void CursorBlink::stop(gui::Context<CursorBlink>& cx)
{
    blinking_ = false;
    paused_ = false;
    step_ = {};
    ++epoch_;
    // Redraws only when the caret was hidden.
    if (!visible_) {
        visible_ = true;
        cx.notify();
    }
}

void CursorBlink::pause_blinking(gui::Context<CursorBlink>& cx)
{
    if (!visible_) {
        visible_ = true;
        cx.notify();
    }
    if (!blinking_)
        return;
    paused_ = true;
    // Each further pause outdates the previous resume, so the hold restarts.
    uint64_t epoch = ++epoch_;
    step_ = gui::timer(kInterval).then(
        cx.weak_entity(), [epoch](CursorBlink& self, gui::Context<CursorBlink>& cx) { self.resume(epoch, cx); });
}

void CursorBlink::resume(uint64_t epoch, gui::Context<CursorBlink>& cx)
{
    if (epoch != epoch_)
        return;
    paused_ = false;
    // Steps at once, so the caret hides as the hold ends.
    step(cx);
}

} // namespace editor
