#pragma once

// A loading spinner: a ring of dots whose brightest dot turns while it is on screen.

#include <optional>

#include "gui/div.h"

namespace kit {

class Spinner {
public:
    Spinner&& size(gui::Length size)
    {
        size_ = size;
        return std::move(*this);
    }
    Spinner&& small() { return size(gui::rems(0.75f)); }
    Spinner&& color(gui::Hsla c)
    {
        color_ = c;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Length size_ = gui::rems(1);
    std::optional<gui::Hsla> color_;
};

inline Spinner spinner()
{
    return Spinner();
}

} // namespace kit
