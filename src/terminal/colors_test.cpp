/*
 * Checks the RGB conversion, the layout of the default palette and the order in which resolve
 * chooses a colour. Expected colours are mostly built with hsla_from_rgb itself, so the palette
 * tests rest on the conversion test, which uses literal values.
 */
#include "terminal/colors.h"

#include <gtest/gtest.h>

namespace {

using namespace terminal::colors;
using terminal::core::CellColor;
using terminal::core::ColorOverrides;
using terminal::core::IndexedColor;
using terminal::core::NamedColor;
using terminal::core::Rgb;

// Compares within a tolerance because the expected values are rounded decimals; `what` tells which
// case failed.
void expect_near(const Hsla& actual, const Hsla& expected, const char* what)
{
    EXPECT_NEAR(actual.h, expected.h, 1e-4) << what;
    EXPECT_NEAR(actual.s, expected.s, 1e-4) << what;
    EXPECT_NEAR(actual.l, expected.l, 1e-4) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4) << what;
}

TEST(HslaFromRgb, ConvertsStandardColours)
{
    expect_near(hsla_from_rgb({ 0, 0, 0 }), { 0, 0, 0, 1 }, "black");
    expect_near(hsla_from_rgb({ 255, 255, 255 }), { 0, 0, 1, 1 }, "white");
    expect_near(hsla_from_rgb({ 255, 0, 0 }), { 0, 1, 0.5f, 1 }, "red");
    expect_near(hsla_from_rgb({ 0, 255, 0 }), { 1.0f / 3, 1, 0.5f, 1 }, "green");
    expect_near(hsla_from_rgb({ 0, 0, 255 }), { 2.0f / 3, 1, 0.5f, 1 }, "blue");
    expect_near(hsla_from_rgb({ 255, 0, 128 }), { 0.9163f, 1, 0.5f, 1 }, "pink wraps the hue");
    // The one case with lightness between 0 and 0.5, so it takes the other saturation formula: 0.8
    // / (2 * 0.4) = 1.
    expect_near(hsla_from_rgb({ 204, 0, 0 }), { 0, 1, 0.4f, 1 }, "#CC0000");
}

TEST(TerminalPalette, DefaultTableHoldsAnsiCubeAndGreys)
{
    const auto palette = TerminalPalette::default_palette();
    // Exact equality works here because both sides convert the same bytes with the same function.
    EXPECT_EQ(palette.colors[1], hsla_from_rgb({ 0xcc, 0, 0 }));
    EXPECT_EQ(palette.ansi[15], hsla_from_rgb({ 0xee, 0xee, 0xec }));
    EXPECT_EQ(palette.colors[16], hsla_from_rgb({ 0, 0, 0 }));
    EXPECT_EQ(palette.colors[21], hsla_from_rgb({ 0, 0, 255 }));
    // Cube steps (1, 2, 3) land at index 67; three different steps would reveal swapped axes.
    EXPECT_EQ(palette.colors[16 + 36 * 1 + 6 * 2 + 3], hsla_from_rgb({ 95, 135, 175 }));
    EXPECT_EQ(palette.colors[231], hsla_from_rgb({ 255, 255, 255 }));
    EXPECT_EQ(palette.colors[232], hsla_from_rgb({ 8, 8, 8 }));
    // The last grey is 8 + 10 * 23 = 238, or 0xee, not full white.
    EXPECT_EQ(palette.colors[255], hsla_from_rgb({ 0xee, 0xee, 0xee }));
    EXPECT_EQ(palette.background, hsla_from_rgb({ 0x10, 0x12, 0x15 }));
}

// Slot 1 is overridden with blue, so an indexed 1 that stays red shows that the two kinds of
// colour take separate paths.
TEST(TerminalPalette, ResolveAppliesOverridesOnlyToNamedColours)
{
    const auto palette = TerminalPalette::default_palette();
    ColorOverrides overrides {};
    overrides[1] = Rgb { 0, 0, 255 };
    // Slot 256 is the named foreground, just past the 256 indexed colours.
    overrides[256] = Rgb { 255, 0, 0 };
    const ColorOverrides none {};
    const auto red = hsla_from_rgb({ 0xcc, 0, 0 });
    const auto blue = hsla_from_rgb({ 0, 0, 255 });

    struct Case {
        CellColor color;
        // A reference, so both override tables must outlive the cases.
        const ColorOverrides& overrides;
        Hsla expected;
        const char* what;
    };
    // Dim red expects lightness 0.4 * 0.75 = 0.3 with hue and saturation kept. Number 100 lies
    // past the 16 ANSI names and has no override, so it falls back to the foreground.
    const Case cases[] = {
        { IndexedColor { 1 }, overrides, red, "indexed ignores overrides" },
        { NamedColor::Red, overrides, blue, "named takes the override" },
        { NamedColor::Red, none, red, "named without override" },
        { NamedColor::Foreground, overrides, hsla_from_rgb({ 255, 0, 0 }), "foreground override" },
        { NamedColor::Foreground, none, palette.foreground, "foreground" },
        { NamedColor::Background, none, palette.background, "background" },
        { NamedColor::Cursor, none, palette.cursor, "cursor" },
        { NamedColor::DimRed, none, Hsla { red.h, red.s, 0.3f, 1 }, "dim red" },
        { Rgb { 0, 0, 255 }, none, blue, "direct rgb" },
        { NamedColor(100), none, palette.foreground, "unknown named number" },
    };
    for (const auto& c : cases)
        expect_near(palette.resolve(c.color, c.overrides), c.expected, c.what);
}

TEST(TerminalPalette, BrightAndDimForegroundScaleLightness)
{
    auto palette = TerminalPalette::default_palette();
    // A lightness of 0.9 is high enough to reach the cap: 0.9 * 1.18 = 1.062 is cut to 1, while
    // dimming gives 0.9 * 0.75 = 0.675.
    palette.foreground = { 0.5f, 0.2f, 0.9f, 1 };
    const ColorOverrides none {};
    expect_near(palette.resolve(NamedColor::BrightForeground, none), { 0.5f, 0.2f, 1.0f, 1 }, "capped at 1");
    expect_near(palette.resolve(NamedColor::DimForeground, none), { 0.5f, 0.2f, 0.675f, 1 }, "dim");
}

} // namespace
