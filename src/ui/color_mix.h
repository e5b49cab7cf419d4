#pragma once

// Colour mixing in the OKLab space, where equal steps look equally far apart.

#include "gui/color.h"

namespace ui {

// `weight` parts of `a` and 1 − `weight` parts of `b` (weight clamped to 0..1), mixed in
// OKLab with premultiplied alpha, so a transparent side adds no darkness.
[[nodiscard]] gui::Hsla mix_oklab(gui::Hsla a, gui::Hsla b, float weight);

} // namespace ui
