#pragma once

// The scroll position of a scroll container, shareable: containers that track one handle
// scroll together. Offsets follow the content: (0, 0) at the top-left, negative as the
// content moves up or left. A wheel delta with positive y (wheel up) moves towards the top.
//
// Reads while a window builds a frame are noted by that window: a view that read a handle
// is reused only while the handle's version stays the one it had after that frame.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "gui/geometry.h"

namespace gui {

// A scroll position's change counter, shared with its handle: what a window keeps of a
// handle that a view read.
using ScrollVersion = std::shared_ptr<const std::uint64_t>;

// Tells the window building a frame, if any, that the view being built read a scroll
// position (scroll_handle.cpp).
void note_scroll_read(const ScrollVersion& version);

class ScrollHandle {
public:
    Point offset() const
    {
        note_read();
        return state_->offset;
    }
    // Clamped to the content on the next frame.
    void set_offset(Point offset) const
    {
        if (offset == state_->offset)
            return;
        state_->offset = offset;
        ++state_->version;
    }
    // The container's bounds and content size as of the last frame.
    Bounds bounds() const
    {
        note_read();
        return state_->bounds;
    }
    Size content_size() const
    {
        note_read();
        return state_->content;
    }
    // The most negative offset allowed on each axis.
    Point max_offset() const
    {
        note_read();
        return { std::min(0.f, state_->bounds.size.width - state_->content.width),
            std::min(0.f, state_->bounds.size.height - state_->content.height) };
    }
    // Changes whenever the offset, bounds or content size change.
    std::uint64_t version() const { return state_->version; }
    bool operator==(const ScrollHandle& other) const { return state_ == other.state_; }

    // Framework: record the container's frame and clamp the offset into it.
    void update_frame(Bounds bounds, Size content) const
    {
        State& s = *state_;
        const Point before = s.offset;
        const bool moved = s.bounds != bounds || s.content != content;
        s.bounds = bounds;
        s.content = content;
        Point max = max_offset();
        s.offset = { std::clamp(s.offset.x, max.x, 0.f), std::clamp(s.offset.y, max.y, 0.f) };
        if (moved || s.offset != before)
            ++s.version;
    }

private:
    struct State {
        Point offset;
        Bounds bounds;
        Size content;
        std::uint64_t version = 0;
    };
    void note_read() const { note_scroll_read(ScrollVersion(state_, &state_->version)); }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace gui
