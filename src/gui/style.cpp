/*
 * Resolves a style's declared lengths into what layout and painting take, using the `rem` each
 * call passes in. Layout lengths go through to_dimension, which keeps auto and fractions symbolic;
 * borders, radii and font sizes go through to_pixels, which settles them at once against a base.
 * Nothing is cached, so a changed rem only shows once these are called again.
 */
#include "gui/style.h"

#include <algorithm>

namespace gui {

Dimension Length::to_dimension(float rem) const
{
    switch (unit) {
    case Unit::Auto:
        return Dimension::automatic();
    case Unit::Px:
        return Dimension::pixels(value);
    case Unit::Rem:
        return Dimension::pixels(value * rem);
    case Unit::Fraction:
        return Dimension::fraction(value);
    }
    return {};
}

float Length::to_pixels(float rem, float base) const
{
    // With the default base of 0, auto and fractions both give 0. With base 200, relative(0.5)
    // gives 100.
    switch (unit) {
    case Unit::Auto:
        return base;
    case Unit::Px:
        return value;
    case Unit::Rem:
        return value * rem;
    case Unit::Fraction:
        return value * base;
    }
    return 0;
}

float TextStyle::line_height_px(float rem) const
{
    // Handled here because to_pixels would resolve both against a base of 0: 16 px text at
    // relative(1.25) gives 20.
    if (line_height.unit == Length::Unit::Fraction || line_height.unit == Length::Unit::Auto)
        return line_height.unit == Length::Unit::Auto ? font_size * 1.25f : font_size * line_height.value;
    return line_height.to_pixels(rem);
}

void TextStyleRefinement::apply_to(TextStyle& s, float rem) const
{
    if (font_family)
        s.font_family = *font_family;
    if (font_weight)
        s.font_weight = *font_weight;
    if (italic)
        s.italic = *italic;
    // Relative to the inherited size: relative(0.5) under 16 px gives 8, and auto keeps 16.
    if (font_size)
        s.font_size = font_size->to_pixels(rem, s.font_size);
    if (line_height)
        s.line_height = *line_height;
    if (color)
        s.color = *color;
    if (background)
        s.background = *background;
    if (underline)
        s.underline = *underline;
    if (strikethrough)
        s.strikethrough = *strikethrough;
    if (white_space)
        s.white_space = *white_space;
    // The outer optional says whether to override; an empty inner one clears an inherited
    // ellipsis.
    if (overflow)
        s.overflow = *overflow;
    if (align)
        s.align = *align;
}

LayoutStyle Style::to_layout(float rem) const
{
    auto dim = [rem](Length l) { return l.to_dimension(rem); };
    auto edges = [&](const Edges<Length>& e) {
        return Edges<Dimension> { dim(e.top), dim(e.right), dim(e.bottom), dim(e.left) };
    };
    LayoutStyle s;
    s.display = display;
    s.position = position;
    s.direction = direction;
    s.wrap = wrap;
    s.width = dim(width);
    s.height = dim(height);
    s.min_width = dim(min_width);
    s.min_height = dim(min_height);
    s.max_width = dim(max_width);
    s.max_height = dim(max_height);
    s.padding = edges(padding);
    s.margin = edges(margin);
    s.inset = edges(inset);
    s.border = border_px(rem);
    s.gap_x = dim(gap_x);
    s.gap_y = dim(gap_y);
    s.grow = grow;
    s.shrink = shrink;
    s.basis = dim(basis);
    s.align_items = align_items;
    s.align_self = align_self;
    s.justify = justify;
    s.align_content = align_content;
    s.overflow_x = overflow_x;
    s.overflow_y = overflow_y;
    return s;
}

Edges<float> Style::border_px(float rem) const
{
    return { border_widths.top.to_pixels(rem), border_widths.right.to_pixels(rem), border_widths.bottom.to_pixels(rem),
        border_widths.left.to_pixels(rem) };
}

Corners<float> Style::radii_px(float rem, Size size) const
{
    // A 60 by 20 box caps radii at 10, which is how rounded_full's 9999 makes a pill. Sizes must
    // not be negative, as std::clamp needs its low bound no higher than its high one.
    float limit = std::min(size.width, size.height) / 2;
    auto r = [&](Length l) { return std::clamp(l.to_pixels(rem, std::min(size.width, size.height)), 0.f, limit); };
    return { r(corner_radii.top_left), r(corner_radii.top_right), r(corner_radii.bottom_right),
        r(corner_radii.bottom_left) };
}

} // namespace gui
