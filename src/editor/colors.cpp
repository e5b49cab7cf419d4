/*
 * Computes the editor's colours from constants, with the caller passing the theme as a flag where
 * the two themes differ. Most values go through deg, which lets hues be written in degrees. The
 * tints of changed rows take lightness and opacity from two shared helpers, so added and removed
 * rows stay equally strong when either is tuned. The only stored data are constant tables built on
 * first use.
 */
#include "editor/colors.h"

#include <array>

namespace editor::colors {

namespace {

struct Pair {
    gui::Hsla dark;
    gui::Hsla light;
};

// Scales the hue to a fraction of the full circle, so 210 becomes about 0.583; the other parts are
// already fractions. Nothing is clamped or wrapped.
constexpr gui::Hsla deg(float hue, float s, float l, float a = 1)
{
    return { hue / 360.0f, s, l, a };
}

const std::array<Pair, 30>& kind_colors()
{
    static const Pair keyword { deg(210, 0.59f, 0.63f), deg(210, 0.79f, 0.35f) };
    static const Pair control { deg(291, 0.47f, 0.63f), deg(291, 0.67f, 0.40f) };
    static const Pair function { deg(50, 0.61f, 0.71f), deg(35, 0.75f, 0.35f) };
    static const Pair type { deg(167, 0.49f, 0.59f), deg(180, 0.69f, 0.31f) };
    static const Pair string { deg(25, 0.51f, 0.63f), deg(5, 0.73f, 0.38f) };
    static const Pair escape { deg(50, 0.61f, 0.71f), deg(30, 0.65f, 0.45f) };
    static const Pair regex { deg(341, 0.79f, 0.68f), deg(341, 0.69f, 0.48f) };
    static const Pair number { deg(99, 0.28f, 0.71f), deg(120, 0.53f, 0.31f) };
    static const Pair comment { deg(113, 0.23f, 0.49f), deg(120, 0.43f, 0.35f) };
    static const Pair doc { deg(113, 0.23f, 0.55f), deg(120, 0.43f, 0.40f) };
    static const Pair operator_ { deg(0, 0, 0.86f), deg(0, 0, 0.20f) };
    static const Pair variable { deg(215, 0.76f, 0.78f), deg(210, 0.76f, 0.26f) };
    static const Pair punctuation { deg(0, 0, 0.83f), deg(0, 0, 0.20f) };
    // The position in this list is the highlight kind, so inserting or reordering entries
    // recolours every kind after that point. Kinds may share a pair, as 2 and 3 do. A list with
    // fewer than 30 entries would still compile and leave value-initialised pairs at the end.
    static const std::array<Pair, 30> table { keyword, control, function, function, keyword, type, type, type, type,
        string, escape, regex, number, keyword, comment, doc, operator_, variable, keyword, variable, variable,
        variable, keyword, punctuation, function, punctuation, keyword, function, type, variable };
    return table;
}

gui::Hsla pick(bool dark, gui::Hsla dark_value, gui::Hsla light_value)
{
    return dark ? dark_value : light_value;
}

float change_lightness(bool dark)
{
    return dark ? 0.22f : 0.9f;
}

float change_alpha(bool dark, bool staged)
{
    // Staged opacity is 60% of the unstaged one in both themes: 0.36 of 0.6 and 0.42 of 0.7.
    if (staged)
        return dark ? 0.36f : 0.42f;
    return dark ? 0.6f : 0.7f;
}

} // namespace

gui::Hsla highlight_kind(uint8_t kind, bool dark, gui::Hsla text)
{
    // Must come before the lookup, as operator[] does not check its index; kind 30 already falls
    // back to the text colour.
    if (kind >= kind_colors().size())
        return text;
    const Pair& pair = kind_colors()[kind];
    return pick(dark, pair.dark, pair.light);
}

gui::Hsla removed_text(bool dark)
{
    return pick(dark, deg(0, 0.75f, 0.62f), deg(0, 0.65f, 0.45f));
}

gui::Hsla added_row(bool dark, bool staged)
{
    return deg(120, 0.35f, change_lightness(dark), change_alpha(dark, staged));
}

gui::Hsla removed_row(bool dark, bool staged)
{
    return deg(0, 0.45f, change_lightness(dark), change_alpha(dark, staged));
}

gui::Hsla conflict_current_row(bool dark, bool marker)
{
    // Marker rows are more opaque than the lines they enclose. Other rows reuse the unstaged
    // opacity, which makes them identical to added_row(dark, false).
    float alpha = marker ? (dark ? 0.81f : 0.945f) : change_alpha(dark, false);
    return deg(120, 0.35f, change_lightness(dark), alpha);
}

gui::Hsla conflict_incoming_row(bool dark, bool marker)
{
    float alpha = marker ? (dark ? 0.81f : 0.972f) : (dark ? 0.6f : 0.72f);
    return deg(212, dark ? 0.44f : 0.42f, dark ? 0.24f : 0.9f, alpha);
}

gui::Hsla conflict_current_edge()
{
    return deg(120, 0.6f, 0.45f);
}

gui::Hsla conflict_incoming_edge(bool dark)
{
    return deg(212, dark ? 0.96f : 0.95f, dark ? 0.58f : 0.5f);
}

gui::Hsla group_added_edge()
{
    return deg(120, 0.6f, 0.45f);
}

gui::Hsla group_removed_edge()
{
    return deg(0, 0.7f, 0.5f);
}

gui::Hsla group_mixed_stripe()
{
    return deg(30, 0.75f, 0.5f);
}

gui::Hsla selection(bool dark)
{
    return deg(210, 1.0f, dark ? 0.55f : 0.85f, dark ? 0.3f : 0.4f);
}

gui::Hsla caret()
{
    return deg(210, 1.0f, 0.5f, 0.7f);
}

gui::Hsla find_match(bool dark)
{
    return deg(45, 0.95f, dark ? 0.5f : 0.55f, dark ? 0.35f : 0.4f);
}

gui::Hsla line_number(bool dark)
{
    // Zero saturation gives a plain grey, and a zero hue needs no conversion by deg.
    return { 0, 0, dark ? 0.53f : 0.40f, 1 };
}

gui::Hsla indent_guide(size_t level, bool dark)
{
    static const std::array<Pair, 6> palette { {
        { deg(212, 0.62f, 0.62f, 0.14f), deg(212, 0.64f, 0.46f, 0.09f) },
        { deg(268, 0.60f, 0.64f, 0.14f), deg(268, 0.62f, 0.45f, 0.09f) },
        { deg(198, 0.60f, 0.60f, 0.14f), deg(198, 0.62f, 0.44f, 0.09f) },
        { deg(246, 0.58f, 0.63f, 0.14f), deg(246, 0.60f, 0.45f, 0.09f) },
        { deg(48, 0.66f, 0.64f, 0.14f), deg(48, 0.72f, 0.44f, 0.09f) },
        { deg(286, 0.58f, 0.63f, 0.14f), deg(286, 0.60f, 0.45f, 0.09f) },
    } };
    // Deeper levels wrap around: level 6 takes the first pair again, level 7 the second.
    const Pair& pair = palette[level % palette.size()];
    return pick(dark, pair.dark, pair.light);
}

gui::Hsla pane_background(bool dark)
{
    return dark ? gui::black() : gui::white();
}

} // namespace editor::colors
