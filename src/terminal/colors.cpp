/*
 * Builds the default terminal palette and picks the display colour of a cell. RGB values pass
 * through hsla_from_rgb, both when the table is filled and when resolve meets a direct colour or
 * an override. Resolve tries direct RGB, then the indexed table, then named slots, where an
 * override comes before the palette.
 */
#include "terminal/colors.h"

#include <algorithm>
#include <cmath>

namespace terminal::colors {

namespace {

constexpr std::array<core::Rgb, 16> kAnsi = { {
    { 0x00, 0x00, 0x00 },
    { 0xcc, 0x00, 0x00 },
    { 0x4e, 0x9a, 0x06 },
    { 0xc4, 0xa0, 0x00 },
    { 0x34, 0x65, 0xa4 },
    { 0x75, 0x50, 0x7b },
    { 0x06, 0x98, 0x9a },
    { 0xd3, 0xd7, 0xcf },
    { 0x55, 0x57, 0x53 },
    { 0xef, 0x29, 0x29 },
    { 0x8a, 0xe2, 0x34 },
    { 0xfc, 0xe9, 0x4f },
    { 0x72, 0x9f, 0xcf },
    { 0xad, 0x7f, 0xa8 },
    { 0x34, 0xe2, 0xe2 },
    { 0xee, 0xee, 0xec },
} };

// Gives 0, 95, 135, 175, 215 and 255 for steps 0 to 5; the first step is larger than the others.
std::uint8_t cube_level(int step)
{
    return step == 0 ? 0 : std::uint8_t(55 + 40 * step);
}

Hsla with_lightness_scaled(Hsla color, float factor)
{
    color.l = std::min(color.l * factor, 1.0f);
    return color;
}

} // namespace

Hsla hsla_from_rgb(core::Rgb rgb)
{
    const float r = rgb.r / 255.0f;
    const float g = rgb.g / 255.0f;
    const float b = rgb.b / 255.0f;
    const float max = std::max({ r, g, b });
    const float min = std::min({ r, g, b });
    const float d = max - min;
    Hsla out;
    out.l = (max + min) * 0.5f;
    // Black and white would make a divisor below zero, so they are handled first.
    if (out.l == 0.0f || out.l == 1.0f)
        out.s = 0.0f;
    else if (out.l < 0.5f)
        out.s = d / (2.0f * out.l);
    else
        out.s = d / (2.0f - 2.0f * out.l);
    // Greys have no hue and would divide by zero in the branches below.
    if (d == 0.0f) {
        out.h = 0.0f;
    } else if (max == r) {
        // fmod keeps the sign, so a red with more blue than green comes out negative. For (255, 0,
        // 128) it is -0.502, wrapped to 5.498, giving hue 0.9163.
        float sector = std::fmod((g - b) / d, 6.0f);
        if (sector < 0)
            sector += 6.0f;
        out.h = sector / 6.0f;
    } else if (max == g) {
        out.h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
        out.h = ((r - g) / d + 4.0f) / 6.0f;
    }
    out.a = 1.0f;
    return out;
}

TerminalPalette TerminalPalette::default_palette()
{
    TerminalPalette palette;
    for (std::size_t i = 0; i < kAnsi.size(); ++i) {
        palette.colors[i] = hsla_from_rgb(kAnsi[i]);
        // A separate copy: indexed colours read `colors`, named ones read `ansi`, so changing one
        // leaves the other alone.
        palette.ansi[i] = palette.colors[i];
    }
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b)
                palette.colors[16 + 36 * r + 6 * g + b]
                    = hsla_from_rgb({ cube_level(r), cube_level(g), cube_level(b) });
        }
    }
    for (int i = 0; i < 24; ++i) {
        const auto level = std::uint8_t(8 + 10 * i);
        palette.colors[232 + i] = hsla_from_rgb({ level, level, level });
    }
    palette.foreground = hsla_from_rgb({ 0xd3, 0xd7, 0xcf });
    palette.background = hsla_from_rgb({ 0x10, 0x12, 0x15 });
    palette.cursor = hsla_from_rgb({ 0x7a, 0xa2, 0xf7 });
    palette.selection = hsla_from_rgb({ 0x30, 0x43, 0x5f });
    return palette;
}

Hsla TerminalPalette::resolve(const core::CellColor& color, const core::ColorOverrides& overrides) const
{
    if (const auto* rgb = std::get_if<core::Rgb>(&color))
        return hsla_from_rgb(*rgb);
    if (const auto* indexed = std::get_if<core::IndexedColor>(&color))
        return colors[indexed->index];

    const auto slot = std::size_t(std::get<core::NamedColor>(color));
    // The bound is checked first because a named number may lie beyond the table.
    if (slot < overrides.size() && overrides[slot])
        return hsla_from_rgb(*overrides[slot]);
    if (slot < 16)
        return ansi[slot];
    switch (core::NamedColor(slot)) {
    case core::NamedColor::Foreground:
        return foreground;
    case core::NamedColor::Background:
        return background;
    case core::NamedColor::Cursor:
        return cursor;
    case core::NamedColor::BrightForeground:
        return with_lightness_scaled(foreground, 1.18f);
    case core::NamedColor::DimForeground:
        return with_lightness_scaled(foreground, 0.75f);
    default:
        break;
    }
    // Relies on the dim names running in the same order as `ansi`. An override of Red does not
    // reach DimRed, which has its own slot.
    if (slot >= std::size_t(core::NamedColor::DimBlack) && slot <= std::size_t(core::NamedColor::DimWhite))
        return with_lightness_scaled(ansi[slot - std::size_t(core::NamedColor::DimBlack)], 0.75f);
    return foreground;
}

} // namespace terminal::colors
