#pragma once

// The colours the terminal is painted with, and the mapping from a cell colour of the
// terminal state to a display colour.

#include "terminal/core/color.h"

#include <array>

namespace terminal::colors {

// Display colour: hue, saturation, lightness and alpha, each from 0 to 1.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 1;

    bool operator==(const Hsla&) const = default;
};

// The standard RGB-to-HSL conversion, alpha 1.
Hsla hsla_from_rgb(core::Rgb rgb);

struct TerminalPalette {
    std::array<Hsla, 256> colors {}; // by xterm 256-colour number
    std::array<Hsla, 16> ansi {}; // black … white, then the bright forms
    Hsla foreground;
    Hsla background;
    Hsla cursor;
    Hsla selection;

    // The built-in palette: the 16 ANSI colours, the 6×6×6 cube, 24 greys, and dark
    // default foreground, background, cursor and selection colours.
    static TerminalPalette default_palette();

    // The display colour of a cell colour. Named colours take a program's override from
    // `overrides` first; indexed colours always come from `colors`. Dim and bright named
    // forms change only the lightness. No allocation.
    Hsla resolve(const core::CellColor& color, const core::ColorOverrides& overrides) const;

    bool operator==(const TerminalPalette&) const = default;
};

} // namespace terminal::colors
