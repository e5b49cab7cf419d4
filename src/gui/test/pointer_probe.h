#pragma once

// An 8 × 8 square that tells where the pointer moves inside it, from the bounds it was
// painted at: a reused or moved frame must hand its listeners the same positions as a
// frame built anew. `Log` has `probed`, a vector of (row, position) pairs.

#include <memory>
#include <utility>

#include "gui/window.h"

namespace gui::test {

template<typename Log> class PointerProbe final : public Element {
public:
    PointerProbe(std::shared_ptr<Log> log, int row)
        : log_(std::move(log))
        , row_(row)
    {
    }
    LayoutId request_layout(Window& window, App&) override
    {
        Style style;
        style.w(px(8)).h(px(8));
        return window.request_layout(style, {});
    }
    void prepaint(Bounds bounds, Window& window, App&) override { hitbox_ = window.insert_hitbox(bounds); }
    void paint(Bounds bounds, Window& window, App&) override
    {
        window.paint_quad({ bounds, {}, rgb(0x94a3b8), {}, {} });
        window.on_mouse_event<MouseMoveEvent>([log = log_, row = row_, bounds, hitbox = hitbox_](
                                                  const MouseMoveEvent& e, DispatchPhase phase, Window& w, App&) {
            if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w))
                log->probed.emplace_back(row, e.position - bounds.origin);
        });
    }

private:
    std::shared_ptr<Log> log_;
    int row_;
    Hitbox hitbox_;
};

} // namespace gui::test
