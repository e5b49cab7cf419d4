#pragma once

// Plain-text tooltips: `div().tooltip(kit::tooltip("Refresh"))`.

#include <functional>
#include <string>

#include "gui/div.h"

namespace kit {

std::function<gui::AnyElement(gui::Window&, gui::App&)> tooltip(std::string text);

} // namespace kit
