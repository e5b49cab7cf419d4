/*
 * Builds the svg element for an icon: "bell" loads icons/bell.svg, and flex_none keeps a tight row
 * from squeezing it.
 */
#include "kit/icon.h"

namespace kit {

std::string Icon::path() const
{
    if (name_.ends_with(".svg"))
        return name_;
    return "icons/" + name_ + ".svg";
}

gui::AnyElement Icon::into_element() &&
{
    auto drawing = gui::svg().path(path()).size(size_).flex_none();
    if (color_)
        drawing.text_color(*color_);
    return drawing;
}

} // namespace kit
