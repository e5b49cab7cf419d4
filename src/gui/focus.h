#pragma once

// `FocusHandle`: identity of a focusable element. Elements `track_focus(handle)`; the
// window keeps one focused handle, which may be set before its element is rendered
// (it applies when the element appears). Copies share one identity.

#include <cstdint>
#include <memory>

namespace gui {

class Window;
using FocusId = std::uint64_t;

class FocusHandle {
public:
    FocusHandle() = default; // no identity; never focused
    static FocusHandle create();
    // A handle sharing the identity `id` (to give focus back to what held it before).
    static FocusHandle from_id(FocusId id)
    {
        FocusHandle handle;
        if (id)
            handle.id_ = std::make_shared<const FocusId>(id);
        return handle;
    }

    FocusId id() const { return id_ ? *id_ : 0; }
    explicit operator bool() const { return id_ != nullptr; }

    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // True when the focused element is this one or lies inside it (last frame's tree).
    bool contains_focused(const Window& window) const;

    bool operator==(const FocusHandle& other) const { return id() == other.id(); }

private:
    friend class Window;
    std::shared_ptr<const FocusId> id_;
};

} // namespace gui
