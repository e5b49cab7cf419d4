#pragma once

// The scroll position of a scroll container, shareable: containers that track one handle
// scroll together. Offsets follow the content: (0, 0) at the top-left, negative as the
// content moves up or left. A wheel delta with positive y (wheel up) moves towards the top.

#include <algorithm>
#include <memory>

#include "gui/geometry.h"

namespace gui {

class ScrollHandle {
public:
    Point offset() const { return state_->offset; }
    // Clamped to the content on the next frame.
    void set_offset(Point offset) const { state_->offset = offset; }
    // The container's bounds and content size as of the last frame.
    Bounds bounds() const { return state_->bounds; }
    Size content_size() const { return state_->content; }
    // The most negative offset allowed on each axis.
    Point max_offset() const
    {
        return { std::min(0.f, state_->bounds.size.width - state_->content.width),
            std::min(0.f, state_->bounds.size.height - state_->content.height) };
    }
    bool operator==(const ScrollHandle& other) const { return state_ == other.state_; }

    // Framework: record the container's frame and clamp the offset into it.
    void update_frame(Bounds bounds, Size content) const
    {
        state_->bounds = bounds;
        state_->content = content;
        Point max = max_offset();
        state_->offset = { std::clamp(state_->offset.x, max.x, 0.f), std::clamp(state_->offset.y, max.y, 0.f) };
    }

private:
    struct State {
        Point offset;
        Bounds bounds;
        Size content;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace gui
