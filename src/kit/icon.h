#pragma once

// Icons: kit names resolve to "icons/<name>.svg" through the application's asset source
// (so an application can replace a kit drawing); a path ending in ".svg" is used as
// given. The drawing is tinted with the current text colour unless a colour is set. A
// missing drawing paints nothing and keeps its space.

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/img.h"

namespace kit {

class Icon {
public:
    explicit Icon(std::string name_or_path)
        : name_(std::move(name_or_path))
    {
    }
    Icon&& size(gui::Length size)
    {
        size_ = size;
        return std::move(*this);
    }
    Icon&& color(gui::Hsla color)
    {
        color_ = color;
        return std::move(*this);
    }
    // The asset path this icon loads.
    std::string path() const;
    gui::AnyElement into_element() &&;

private:
    std::string name_;
    gui::Length size_ = gui::rems(1);
    std::optional<gui::Hsla> color_;
};

inline Icon icon(std::string name_or_path)
{
    return Icon(std::move(name_or_path));
}

} // namespace kit
