/*
 * Converts colours between sRGB and OKLab and blends them two ways: mix_oklab averages in OKLab,
 * while over composites the sRGB channels directly. The way into OKLab runs from encoded sRGB to
 * linear light, then through a matrix, a cube root and a second matrix. to_linear_rgb walks it
 * backwards for both from_oklab, which then clamps, and in_srgb_gamut, which has to see the values
 * unclamped.
 */
#include "ui/color_mix.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

struct LinearRgb {
    float r, g, b;
};

float to_linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float to_srgb(float c)
{
    // The clamp comes before the power, since std::pow of a negative base with a fractional
    // exponent is NaN.
    c = std::clamp(c, 0.f, 1.f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

LinearRgb to_linear_rgb(Oklab lab)
{
    float l = lab.l + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
    float m = lab.l - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
    float s = lab.l - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
    // Cubing undoes the cube root in to_oklab, so it has to sit between the two matrices.
    l = l * l * l, m = m * m * m, s = s * s * s;
    return { 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
        -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
        -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s };
}

} // namespace

Oklab to_oklab(gui::Rgba c)
{
    float r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return { 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
        1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
        0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s };
}

gui::Rgba from_oklab(Oklab lab, float alpha)
{
    LinearRgb c = to_linear_rgb(lab);
    return { to_srgb(c.r), to_srgb(c.g), to_srgb(c.b), alpha };
}

bool in_srgb_gamut(Oklab lab)
{
    // A hair of slack: a colour converted there and back lands a rounding error outside.
    constexpr float kSlack = 1e-4f;
    LinearRgb c = to_linear_rgb(lab);
    auto inside = [](float v) { return v >= -kSlack && v <= 1 + kSlack; };
    return inside(c.r) && inside(c.g) && inside(c.b);
}

gui::Hsla mix_oklab(gui::Hsla a, gui::Hsla b, float weight)
{
    weight = std::clamp(weight, 0.f, 1.f);
    gui::Rgba ra = a.to_rgba(), rb = b.to_rgba();
    float alpha = weight * ra.a + (1 - weight) * rb.a;
    if (alpha <= 0)
        return gui::transparent_black();
    Oklab la = to_oklab(ra), lb = to_oklab(rb);
    // Dividing by alpha makes the two weights sum to 1. With weight 0.5, an opaque a and a fully
    // transparent b, alpha is 0.5 and the weights are 1 and 0: a's colour at half alpha.
    float wa = weight * ra.a / alpha, wb = (1 - weight) * rb.a / alpha;
    Oklab mixed { wa * la.l + wb * lb.l, wa * la.a + wb * lb.a, wa * la.b + wb * lb.b };
    return gui::Hsla::from_rgba(from_oklab(mixed, alpha));
}

gui::Hsla over(gui::Hsla top, gui::Hsla bottom)
{
    if (top.a >= 1)
        return top;
    gui::Rgba t = top.to_rgba(), b = bottom.to_rgba();
    const float a = std::clamp(t.a, 0.f, 1.f);
    auto blend = [a](float front, float back) { return a * front + (1 - a) * back; };
    return gui::Hsla::from_rgba({ blend(t.r, b.r), blend(t.g, b.g), blend(t.b, b.b), 1 });
}

} // namespace ui
