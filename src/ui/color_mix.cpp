#include "ui/color_mix.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

struct Lab {
    float l, a, b;
};

float to_linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float to_srgb(float c)
{
    c = std::clamp(c, 0.f, 1.f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

Lab to_oklab(gui::Rgba c)
{
    float r = to_linear(c.r), g = to_linear(c.g), b = to_linear(c.b);
    float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return { 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
        1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
        0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s };
}

gui::Rgba from_oklab(Lab lab, float alpha)
{
    float l = lab.l + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
    float m = lab.l - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
    float s = lab.l - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
    l = l * l * l, m = m * m * m, s = s * s * s;
    return { to_srgb(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
        to_srgb(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
        to_srgb(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s), alpha };
}

} // namespace

gui::Hsla mix_oklab(gui::Hsla a, gui::Hsla b, float weight)
{
    weight = std::clamp(weight, 0.f, 1.f);
    gui::Rgba ra = a.to_rgba(), rb = b.to_rgba();
    float alpha = weight * ra.a + (1 - weight) * rb.a;
    if (alpha <= 0)
        return gui::transparent_black();
    Lab la = to_oklab(ra), lb = to_oklab(rb);
    float wa = weight * ra.a / alpha, wb = (1 - weight) * rb.a / alpha;
    Lab mixed { wa * la.l + wb * lb.l, wa * la.a + wb * lb.a, wa * la.b + wb * lb.b };
    return gui::Hsla::from_rgba(from_oklab(mixed, alpha));
}

} // namespace ui
