#include "ui/color_contrast.h"

#include <algorithm>
#include <cmath>

#include "ui/color_mix.h"

namespace ui {

namespace {

// Halvings of a lightness or chroma range: far below what 8-bit channels tell apart.
constexpr int kSteps = 20;

float channel_luminance(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(gui::Rgba c)
{
    return 0.2126f * channel_luminance(c.r) + 0.7152f * channel_luminance(c.g) + 0.0722f * channel_luminance(c.b);
}

float ratio_of(float a, float b)
{
    return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f);
}

// The colour of lightness `l` and the hue of `lab`, with as much of `lab`'s chroma as the
// gamut holds at that lightness.
gui::Rgba at_lightness(Oklab lab, float l)
{
    Oklab out { l, lab.a, lab.b };
    if (!in_srgb_gamut(out)) {
        float inside = 0, outside = 1;
        for (int i = 0; i < kSteps; ++i) {
            const float mid = (inside + outside) / 2;
            (in_srgb_gamut({ l, lab.a * mid, lab.b * mid }) ? inside : outside) = mid;
        }
        out = { l, lab.a * inside, lab.b * inside };
    }
    return from_oklab(out, 1);
}

// The lightness nearest `lab.l` on the way to `end` (0 or 1) whose colour lies on the
// `lighter` side of `against` with at least `ratio`; none when even `end` falls short.
// Along that way luminance only grows (or only falls), so the test flips once.
std::optional<float> nearest_lightness(Oklab lab, float end, bool lighter, float against, float ratio)
{
    auto meets = [&](float l) {
        const float y = luminance(at_lightness(lab, l));
        return (lighter ? y > against : y < against) && ratio_of(y, against) >= ratio;
    };
    if (!meets(end))
        return std::nullopt;
    float fails = lab.l, holds = end;
    for (int i = 0; i < kSteps; ++i) {
        const float mid = (fails + holds) / 2;
        (meets(mid) ? holds : fails) = mid;
    }
    return holds;
}

} // namespace

float contrast_ratio(gui::Hsla a, gui::Hsla b)
{
    return ratio_of(luminance(a.to_rgba()), luminance(b.to_rgba()));
}

gui::Hsla with_contrast(gui::Hsla color, gui::Hsla against, float ratio)
{
    ratio = std::clamp(ratio, 1.f, 21.f);
    color.a = 1;
    const gui::Rgba start = color.to_rgba();
    const float y = luminance(start), y_against = luminance(against.to_rgba());
    if (ratio_of(y, y_against) >= ratio)
        return color;
    const Oklab lab = to_oklab(start);
    const bool lighter_first = y >= y_against;
    for (bool lighter : { lighter_first, !lighter_first })
        if (auto l = nearest_lightness(lab, lighter ? 1.f : 0.f, lighter, y_against, ratio))
            return gui::Hsla::from_rgba(at_lightness(lab, *l));
    return ratio_of(1, y_against) >= ratio_of(0, y_against) ? gui::white() : gui::black();
}

} // namespace ui
