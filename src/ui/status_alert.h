#pragma once

// An inline notice: an icon, an optional semibold title and a message that wraps inside
// the box, all in one colour over a faint fill of it. The host's style calls apply over
// the box's own style.

#include <optional>
#include <string>

#include "gui/div.h"

namespace ui::status_alert {

class StatusAlert : public gui::Styled<StatusAlert> {
public:
    // The kit's "triangle-alert" icon, no title.
    StatusAlert(gui::ElementId id, gui::Hsla color, std::string message);
    gui::Style& style() { return style_; }
    // A kit icon name or an asset path.
    StatusAlert&& icon(std::string name)
    {
        icon_ = std::move(name);
        return std::move(*this);
    }
    StatusAlert&& title(std::string text)
    {
        title_ = std::move(text);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    std::string message_;
    std::string icon_ = "triangle-alert";
    std::optional<std::string> title_;
    gui::Style style_;
};

} // namespace ui::status_alert
