#pragma once

// A coloured chip for a state: the colour as border and text over a faint fill of it
// (12 % of its alpha), fully rounded, at a size of the kit's control scale. The host's
// style calls apply over the chip's own style.

#include <optional>
#include <vector>

#include "gui/div.h"
#include "kit/control_size.h"

namespace ui::status_tag {

class StatusTag : public gui::Styled<StatusTag> {
public:
    StatusTag(gui::Hsla color, kit::ControlSize size);
    gui::Style& style() { return style_; }
    StatusTag&& child(gui::AnyElement element)
    {
        children_.push_back(std::move(element));
        return std::move(*this);
    }
    StatusTag&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Style style_;
    std::vector<gui::AnyElement> children_;
    std::optional<gui::ElementId> id_;
};

} // namespace ui::status_tag
