#pragma once

// A group of panels side by side (or stacked) with drag handles between them. A panel
// has an initial size in px and a range; panels without an initial size share the space
// left. Where the group is too small for that, the sized panels shrink (in proportion to
// their sizes, not below their minimums) before the others go below their minimums. Dragging a handle resizes the two
// panels next to it within both their ranges. Dragged sizes are kept under the group's id for as long as the group is
// rendered, so they survive re-renders.

#include <limits>
#include <optional>
#include <vector>

#include "gui/div.h"

namespace kit {

enum class PanelAxis : std::uint8_t { Horizontal, Vertical };

class ResizablePanel {
public:
    // Initial size along the group's axis.
    ResizablePanel&& size(float px)
    {
        size_ = px;
        return std::move(*this);
    }
    ResizablePanel&& size_range(float min, float max = std::numeric_limits<float>::infinity())
    {
        min_ = min;
        max_ = max;
        return std::move(*this);
    }
    ResizablePanel&& child(gui::AnyElement child)
    {
        children_.push_back(std::move(child));
        return std::move(*this);
    }

private:
    friend class ResizablePanelGroup;
    std::optional<float> size_;
    float min_ = 0, max_ = std::numeric_limits<float>::infinity();
    std::vector<gui::AnyElement> children_;
};

class ResizablePanelGroup : public gui::Styled<ResizablePanelGroup> {
public:
    ResizablePanelGroup(gui::ElementId id, PanelAxis axis);
    gui::Style& style() { return style_; }
    ResizablePanelGroup&& child(ResizablePanel panel)
    {
        panels_.push_back(std::move(panel));
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

    // Kept under the group's id between frames.
    struct State {
        std::vector<std::optional<float>> sizes; // explicit sizes; none = shares the rest
        std::vector<float> measured; // sizes laid out last frame
        struct Drag {
            std::size_t handle = 0;
            float start = 0; // pointer position along the axis
            float size_a = 0, size_b = 0; // the two panels' sizes when the drag began
        };
        std::optional<Drag> drag;
    };

private:
    gui::ElementId id_;
    PanelAxis axis_;
    gui::Style style_;
    std::vector<ResizablePanel> panels_;
};

inline ResizablePanelGroup h_resizable(gui::ElementId id)
{
    return ResizablePanelGroup(std::move(id), PanelAxis::Horizontal);
}
inline ResizablePanelGroup v_resizable(gui::ElementId id)
{
    return ResizablePanelGroup(std::move(id), PanelAxis::Vertical);
}
inline ResizablePanel resizable_panel()
{
    return ResizablePanel();
}

} // namespace kit
