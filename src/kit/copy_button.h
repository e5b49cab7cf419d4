#pragma once

// A small icon button that copies a text to the clipboard and shows a check mark for two
// seconds after it did.

#include <string>

#include "gui/element.h"

namespace kit {

class CopyButton {
public:
    CopyButton(gui::ElementId id, std::string value)
        : id_(std::move(id))
        , value_(std::move(value))
    {
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    std::string value_;
};

inline CopyButton copy_button(gui::ElementId id, std::string value)
{
    return CopyButton(std::move(id), std::move(value));
}

} // namespace kit
