#pragma once

// Colour mixing in the OKLab space, where equal steps look equally far apart.

#include "gui/color.h"

namespace ui {

// A colour in OKLab: perceived lightness `l` (0 black to 1 white) and the two opponent
// axes whose angle is the hue and whose length is the chroma.
struct Oklab {
    float l = 0, a = 0, b = 0;
};

// `color` in OKLab; alpha is ignored.
[[nodiscard]] Oklab to_oklab(gui::Rgba color);
// The sRGB colour of `lab` with `alpha`, each channel clamped to 0..1 when `lab` lies
// outside the sRGB gamut.
[[nodiscard]] gui::Rgba from_oklab(Oklab lab, float alpha);
// Whether `lab` is an sRGB colour, so `from_oklab` clamps nothing.
[[nodiscard]] bool in_srgb_gamut(Oklab lab);

// `weight` parts of `a` and 1 − `weight` parts of `b` (weight clamped to 0..1), mixed in
// OKLab with premultiplied alpha, so a transparent side adds no darkness.
[[nodiscard]] gui::Hsla mix_oklab(gui::Hsla a, gui::Hsla b, float weight);

// The opaque colour seen where `top` is painted over the opaque `bottom`.
[[nodiscard]] gui::Hsla over(gui::Hsla top, gui::Hsla bottom);

} // namespace ui
