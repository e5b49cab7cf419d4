#pragma once

// The element behind `reused_part` (reused_part.h), for a part that keeps facts of its own
// beside its output (what its texts registered, say): it tells whether this frame built the
// part, and lets the part follow its prepaint, run now or replayed from the last frame.

#include <string>

#include "gui/window.h"

namespace gui {

class ReusedPartElement : public Element {
public:
    // `key` as for `reused_part`.
    explicit ReusedPartElement(std::string key);

    LayoutId request_layout(Window& window, App& app) final;
    void prepaint(Bounds bounds, Window& window, App& app) final;
    void paint(Bounds bounds, Window& window, App& app) final;

    // Whether this frame built the part rather than reusing the last frame's.
    bool built() const { return built_; }

protected:
    // The part's element, when it cannot be reused.
    virtual AnyElement build(Window& window, App& app) = 0;
    // Runs the built element's prepaint; a part wraps it to see what that prepaint records.
    virtual void prepaint_built(Bounds bounds, Window& window, App& app);
    // The part's prepaint from the last frame was replayed at `bounds`, where it may have moved.
    virtual void prepaint_replayed(Bounds bounds, Window& window, App& app);

private:
    std::string key_;
    AnyElement child_;
    detail::ViewSlot slot_;
    bool built_ = false;
};

} // namespace gui
