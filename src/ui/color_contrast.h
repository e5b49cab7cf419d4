#pragma once

// How far apart two colours read, as the WCAG relative-luminance contrast ratio measures
// it, and the nearest colour of the same hue that is far enough from another. Pure
// functions; any thread.

#include "gui/color.h"

namespace ui {

// The contrast ratio of two colours taken as opaque (alpha ignored): 1 for the same
// luminance up to 21 for black against white.
[[nodiscard]] float contrast_ratio(gui::Hsla a, gui::Hsla b);

// `color` (made opaque) when it has at least `ratio` (clamped to 1..21) against `against`;
// else the opaque colour of `color`'s OKLab hue whose lightness is the nearest to
// `color`'s that has it, looked for away from `against` first and then on its other side
// (chroma lessened only as far as the sRGB gamut demands). When neither side reaches the
// ratio, white or black, whichever comes nearer to it.
[[nodiscard]] gui::Hsla with_contrast(gui::Hsla color, gui::Hsla against, float ratio);

} // namespace ui
