#pragma once

// Colours are HSLA with every component in 0..1 (hue as a fraction of a turn).

#include <cstdint>
#include <optional>
#include <string_view>

namespace gui {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1; // 0..1
    bool operator==(const Rgba&) const = default;
};

struct Hsla {
    float h = 0, s = 0, l = 0, a = 0;

    Rgba to_rgba() const;
    static Hsla from_rgba(Rgba rgba);
    Hsla opacity(float factor) const { return { h, s, l, a * factor }; }
    bool is_transparent() const { return a <= 0; }
    bool operator==(const Hsla&) const = default;
};

inline Hsla hsla(float h, float s, float l, float a)
{
    return { h, s, l, a };
}
// 0xRRGGBB, fully opaque.
Hsla rgb(std::uint32_t hex);
// 0xRRGGBBAA.
Hsla rgba(std::uint32_t hex);
// "#RRGGBB" or "#RRGGBBAA"; nothing for any other text.
std::optional<Hsla> parse_hex_color(std::string_view text);

inline Hsla transparent_black()
{
    return { 0, 0, 0, 0 };
}
inline Hsla black()
{
    return { 0, 0, 0, 1 };
}
inline Hsla white()
{
    return { 0, 0, 1, 1 };
}

} // namespace gui
