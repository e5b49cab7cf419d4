/*
 * Converts colours between RGB and HSL and reads them from packed integers or hex text. Text is
 * parsed to an integer, split into channels and converted to HSLA, so these paths share one
 * conversion; alpha passes through unchanged.
 */
#include "gui/color.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {
float hue_to_channel(float p, float q, float t)
{
    // Callers shift the hue by a third of a turn, so t can leave 0..1 by less than one turn and a
    // single step brings it back.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.f / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.f / 2)
        return q;
    if (t < 2.f / 3)
        return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
}
} // namespace

Rgba Hsla::to_rgba() const
{
    // Wraps a hue of any turn into one: -0.25 becomes 0.75.
    float hue = h - std::floor(h);
    if (s <= 0)
        return { l, l, l, a };
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    return { hue_to_channel(p, q, hue + 1.f / 3), hue_to_channel(p, q, hue), hue_to_channel(p, q, hue - 1.f / 3), a };
}

Hsla Hsla::from_rgba(Rgba c)
{
    float max = std::max({ c.r, c.g, c.b }), min = std::min({ c.r, c.g, c.b });
    float l = (max + min) / 2;
    if (max == min)
        return { 0, 0, l, c.a };
    float d = max - min;
    float s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
    float h;
    // Red with more blue than green gives a negative sector, and adding 6 keeps the hue positive.
    // Pure blue gives 0 / 1 + 4 = 4, a hue of 2/3.
    if (max == c.r)
        h = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
    else if (max == c.g)
        h = (c.b - c.r) / d + 2;
    else
        h = (c.r - c.g) / d + 4;
    return { h / 6, s, l, c.a };
}

Hsla rgb(std::uint32_t hex)
{
    return rgba((hex << 8) | 0xff);
}

Hsla rgba(std::uint32_t hex)
{
    auto channel = [&](int shift) { return float((hex >> shift) & 0xff) / 255.f; };
    return Hsla::from_rgba({ channel(24), channel(16), channel(8), channel(0) });
}

std::optional<Hsla> parse_hex_color(std::string_view text)
{
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    if (text[0] != '#')
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + std::uint32_t(digit);
    }
    return text.size() == 7 ? rgb(value) : rgba(value);
}

} // namespace gui
