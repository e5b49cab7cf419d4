/*
 * Pins contrast_ratio to known pairs, in both orders and with a zero alpha, then runs
 * with_contrast over one table that names the direction each colour should move. The helpers read
 * hue, chroma and lightness through to_oklab, the space with_contrast searches in, so the checks
 * follow the same axes the search moves along.
 */
#include "ui/color_contrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/color_mix.h"

namespace ui {
namespace {

// The angle is in radians from -pi to pi, so two nearly equal hues on either side of that seam
// would compare as about 2 pi apart.
float hue_of(gui::Hsla color)
{
    const Oklab lab = to_oklab(color.to_rgba());
    return std::atan2(lab.b, lab.a);
}

float chroma_of(gui::Hsla color)
{
    const Oklab lab = to_oklab(color.to_rgba());
    return std::hypot(lab.a, lab.b);
}

bool lighter_than(gui::Hsla a, gui::Hsla b)
{
    return to_oklab(a.to_rgba()).l > to_oklab(b.to_rgba()).l;
}

TEST(ColorContrast, RatiosOfKnownPairs)
{
    EXPECT_NEAR(contrast_ratio(gui::white(), gui::black()), 21.f, 0.01f);
    EXPECT_NEAR(contrast_ratio(gui::black(), gui::white()), 21.f, 0.01f) << "either order";
    EXPECT_NEAR(contrast_ratio(gui::rgb(0x2563eb), gui::rgb(0x2563eb)), 1.f, 1e-5f);
    EXPECT_NEAR(contrast_ratio(gui::rgb(0x767676), gui::white()), 4.54f, 0.01f);
    EXPECT_NEAR(contrast_ratio(gui::rgba(0x76767600), gui::white()), 4.54f, 0.01f) << "alpha is not looked at";
}

TEST(ColorContrast, WithContrastMovesLightnessOnlyAsFarAsNeeded)
{
    enum class Moves { Not, Lighter, Darker, ToBlack };
    struct Case {
        const char* name;
        gui::Hsla color, against;
        float ratio;
        Moves moves;
    };
    const Case cases[] = {
        { "enough already", gui::rgb(0xd73a4a), gui::white(), 3, Moves::Not },
        { "dark teal on a dark page", gui::rgb(0x114f5c), gui::rgb(0x0a0a0b), 4.5f, Moves::Lighter },
        { "pure blue on black, out of the gamut when lighter", gui::rgb(0x0000ff), gui::black(), 7, Moves::Lighter },
        { "yellow on white", gui::rgb(0xfbca04), gui::white(), 4.5f, Moves::Darker },
        // White has only 4.48 against #777777: the other side has it.
        { "grey on itself", gui::rgb(0x777777), gui::rgb(0x777777), 4.5f, Moves::Darker },
        { "a ratio no side has", gui::rgb(0x808080), gui::rgb(0x808080), 7, Moves::ToBlack },
        { "a ratio above 21 is 21", gui::rgb(0x336699), gui::white(), 40, Moves::ToBlack },
    };
    for (const Case& c : cases) {
        const gui::Hsla out = with_contrast(c.color, c.against, c.ratio);
        EXPECT_EQ(out.a, 1.f) << c.name;
        if (c.moves == Moves::Not) {
            EXPECT_EQ(out, c.color) << c.name;
            continue;
        }
        // Mid grey #808080 has a luminance of about 0.216, which gives white about 3.9 and black
        // about 5.3 against it. Neither reaches 7, and black comes nearer.
        if (c.moves == Moves::ToBlack) {
            EXPECT_LT(contrast_ratio(out, gui::black()), 1.01f) << c.name;
            continue;
        }
        EXPECT_GE(contrast_ratio(out, c.against), std::min(c.ratio, 21.f)) << c.name;
        EXPECT_EQ(lighter_than(out, c.against), c.moves == Moves::Lighter) << c.name;
        // Near zero chroma the hue angle is mostly rounding noise, so greys skip this check.
        if (chroma_of(c.color) > 0.02f) {
            EXPECT_NEAR(hue_of(out), hue_of(c.color), 0.01f) << c.name << ": the hue stays";
        }
        // A step of 1% back towards the colour falls short: it moved no further than needed.
        const Oklab near = to_oklab(out.to_rgba()), from = to_oklab(c.color.to_rgba());
        // Only the lightness steps back; the result's own a and b are kept, so the check isolates
        // the one value the search settled.
        const float back = near.l + (from.l - near.l) * 0.01f;
        EXPECT_LT(contrast_ratio(gui::Hsla::from_rgba(from_oklab({ back, near.a, near.b }, 1)), c.against), c.ratio)
            << c.name;
    }
}

} // namespace
} // namespace ui
