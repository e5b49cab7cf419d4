#include "editor/cursor_blink.h"

namespace editor {

gui::Entity<CursorBlink> CursorBlink::create(gui::App& app)
{
    return app.new_entity<CursorBlink>([](gui::Context<CursorBlink>& cx) {
        CursorBlink blink;
        blink.schedule_step(blink.epoch_, cx);
        return blink;
    });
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
    visible_ = !visible_;
    cx.notify();
    schedule_step(++epoch_, cx);
}

void CursorBlink::pause_blinking(gui::Context<CursorBlink>& cx)
{
    if (!visible_) {
        visible_ = true;
        cx.notify();
    }
    paused_ = true;
    uint64_t epoch = ++epoch_;
    step_ = gui::timer(kInterval).then(
        cx.weak_entity(), [epoch](CursorBlink& self, gui::Context<CursorBlink>& cx) { self.resume(epoch, cx); });
}

void CursorBlink::resume(uint64_t epoch, gui::Context<CursorBlink>& cx)
{
    if (epoch != epoch_)
        return;
    paused_ = false;
    visible_ = !visible_;
    cx.notify();
    schedule_step(++epoch_, cx);
}

} // namespace editor
