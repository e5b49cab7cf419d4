#pragma once

// Element styles and the builder methods that set them (`Styled<D>`, mixed into `Div`
// and usable on `Style` itself inside hover/active refinements).
//
// Lengths are px, rem (the window's root font size) or fractions of the parent.
// A plain `div()` stacks its children vertically and stretches them across, like a
// block; `flex_row()` lays them out in a row.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/layout.h"

namespace gui {

struct Length {
    enum class Unit : std::uint8_t { Auto, Px, Rem, Fraction };
    Unit unit = Unit::Auto;
    float value = 0;

    Dimension to_dimension(float rem) const;
    // Px and rem only; fractions and auto resolve against `base`/fallback.
    float to_pixels(float rem, float base = 0) const;
    bool operator==(const Length&) const = default;
};

inline Length px(float v)
{
    return { Length::Unit::Px, v };
}
inline Length rems(float v)
{
    return { Length::Unit::Rem, v };
}
// A fraction of the parent's size: relative(0.5) is 50 %.
inline Length relative(float fraction)
{
    return { Length::Unit::Fraction, fraction };
}
inline Length percent(float pct)
{
    return { Length::Unit::Fraction, pct / 100 };
}
inline Length auto_length()
{
    return {};
}

enum class FontWeight : int {
    Thin = 100,
    Light = 300,
    Normal = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    Black = 900
};
enum class WhiteSpace : std::uint8_t { Normal, NoWrap };
// Single-line text cut with "…" at the end or the start when it does not fit.
enum class TextOverflow : std::uint8_t { EllipsisEnd, EllipsisStart };
enum class TextAlign : std::uint8_t { Left, Center, Right };

struct Underline {
    std::optional<Hsla> color; // the text colour when absent
    float thickness = 1;
    bool wavy = false;
    bool operator==(const Underline&) const = default;
};

struct Strikethrough {
    std::optional<Hsla> color;
    float thickness = 1;
    bool operator==(const Strikethrough&) const = default;
};

// The names views use for the UI font and the monospace font; the text system maps
// them to installed families.
inline constexpr const char* kUiFontFamily = ".SystemUIFont";
inline constexpr const char* kMonospaceFontFamily = "Menlo";

// The resolved text style cascading down the element tree.
struct TextStyle {
    std::string font_family = kUiFontFamily;
    FontWeight font_weight = FontWeight::Normal;
    bool italic = false;
    float font_size = 16; // px
    Length line_height = relative(1.25f);
    Hsla color = black();
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    WhiteSpace white_space = WhiteSpace::Normal;
    std::optional<TextOverflow> overflow;
    TextAlign align = TextAlign::Left;

    // Line height in px: relative heights multiply the font size.
    float line_height_px(float rem) const;
    bool operator==(const TextStyle&) const = default;
};

// The parts of a text style an element overrides for its subtree.
struct TextStyleRefinement {
    std::optional<std::string> font_family;
    std::optional<FontWeight> font_weight;
    std::optional<bool> italic;
    std::optional<Length> font_size;
    std::optional<Length> line_height;
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    std::optional<WhiteSpace> white_space;
    std::optional<std::optional<TextOverflow>> overflow;
    std::optional<TextAlign> align;

    bool empty() const { return *this == TextStyleRefinement {}; }
    void apply_to(TextStyle& style, float rem) const;
    bool operator==(const TextStyleRefinement&) const = default;
};

struct BoxShadow {
    Hsla color;
    Point offset;
    float blur = 0;
    float spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

// A line drawn around a box, outside its border (`offset` px away; a negative offset draws
// it inside), following its corners; it takes no room in layout (a focus ring).
struct Outline {
    Hsla color;
    float width = 2;
    float offset = 2;
    bool operator==(const Outline&) const = default;
};

enum class CursorStyle : std::uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    ResizeLeftRight,
    ResizeUpDown,
    ResizeColumn,
    ResizeRow,
    Crosshair,
    OpenHand,
    ClosedHand,
    NotAllowed,
};

struct Style;

// Builder methods shared by everything with a style. `D` provides `Style& style()`.
// They return `D&&`: a chain on a temporary moves on; on a named box, call them as
// statements (`list.p(px(4));`).
template<typename D> class Styled {
public:
    // Sizes.
    D&& w(Length v)
    {
        return set([&](auto& s) { s.width = v; });
    }
    D&& h(Length v)
    {
        return set([&](auto& s) { s.height = v; });
    }
    D&& size(Length v)
    {
        return set([&](auto& s) { s.width = v, s.height = v; });
    }
    D&& w_full() { return w(relative(1)); }
    D&& h_full() { return h(relative(1)); }
    D&& size_full() { return size(relative(1)); }
    D&& min_w(Length v)
    {
        return set([&](auto& s) { s.min_width = v; });
    }
    D&& min_h(Length v)
    {
        return set([&](auto& s) { s.min_height = v; });
    }
    D&& max_w(Length v)
    {
        return set([&](auto& s) { s.max_width = v; });
    }
    D&& max_h(Length v)
    {
        return set([&](auto& s) { s.max_height = v; });
    }
    // Padding and margin.
    D&& p(Length v)
    {
        return set([&](auto& s) { s.padding = { v, v, v, v }; });
    }
    D&& p_x(Length v)
    {
        return set([&](auto& s) { s.padding.left = v, s.padding.right = v; });
    }
    D&& p_y(Length v)
    {
        return set([&](auto& s) { s.padding.top = v, s.padding.bottom = v; });
    }
    D&& pt(Length v)
    {
        return set([&](auto& s) { s.padding.top = v; });
    }
    D&& pr(Length v)
    {
        return set([&](auto& s) { s.padding.right = v; });
    }
    D&& pb(Length v)
    {
        return set([&](auto& s) { s.padding.bottom = v; });
    }
    D&& pl(Length v)
    {
        return set([&](auto& s) { s.padding.left = v; });
    }
    D&& m(Length v)
    {
        return set([&](auto& s) { s.margin = { v, v, v, v }; });
    }
    D&& m_x(Length v)
    {
        return set([&](auto& s) { s.margin.left = v, s.margin.right = v; });
    }
    D&& m_y(Length v)
    {
        return set([&](auto& s) { s.margin.top = v, s.margin.bottom = v; });
    }
    D&& mt(Length v)
    {
        return set([&](auto& s) { s.margin.top = v; });
    }
    D&& mr(Length v)
    {
        return set([&](auto& s) { s.margin.right = v; });
    }
    D&& mb(Length v)
    {
        return set([&](auto& s) { s.margin.bottom = v; });
    }
    D&& ml(Length v)
    {
        return set([&](auto& s) { s.margin.left = v; });
    }
    D&& gap(Length v)
    {
        return set([&](auto& s) { s.gap_x = v, s.gap_y = v; });
    }
    D&& gap_x(Length v)
    {
        return set([&](auto& s) { s.gap_x = v; });
    }
    D&& gap_y(Length v)
    {
        return set([&](auto& s) { s.gap_y = v; });
    }
    // Flex.
    D&& flex_row()
    {
        return set([](auto& s) { s.direction = FlexDirection::Row; });
    }
    D&& flex_col()
    {
        return set([](auto& s) { s.direction = FlexDirection::Column; });
    }
    // Grows and shrinks from a zero basis (CSS `flex: 1 1 0%`).
    D&& flex_1()
    {
        return set([](auto& s) { s.grow = 1, s.shrink = 1, s.basis = relative(0); });
    }
    D&& flex_grow(float f = 1)
    {
        return set([&](auto& s) { s.grow = f; });
    }
    D&& flex_shrink(float f = 1)
    {
        return set([&](auto& s) { s.shrink = f; });
    }
    D&& flex_shrink_0() { return flex_shrink(0); }
    D&& flex_none()
    {
        return set([](auto& s) { s.grow = 0, s.shrink = 0; });
    }
    D&& flex_basis(Length v)
    {
        return set([&](auto& s) { s.basis = v; });
    }
    // Lets a row or column break into lines where its items do not fit.
    D&& flex_wrap()
    {
        return set([](auto& s) { s.wrap = FlexWrap::Wrap; });
    }
    D&& flex_nowrap()
    {
        return set([](auto& s) { s.wrap = FlexWrap::NoWrap; });
    }
    // How the lines of a wrapping box share its cross size (stretch by default).
    D&& content_start()
    {
        return set([](auto& s) { s.align_content = AlignContent::Start; });
    }
    D&& content_center()
    {
        return set([](auto& s) { s.align_content = AlignContent::Center; });
    }
    D&& content_end()
    {
        return set([](auto& s) { s.align_content = AlignContent::End; });
    }
    D&& content_stretch()
    {
        return set([](auto& s) { s.align_content = AlignContent::Stretch; });
    }
    D&& content_between()
    {
        return set([](auto& s) { s.align_content = AlignContent::SpaceBetween; });
    }
    D&& content_around()
    {
        return set([](auto& s) { s.align_content = AlignContent::SpaceAround; });
    }
    D&& content_evenly()
    {
        return set([](auto& s) { s.align_content = AlignContent::SpaceEvenly; });
    }
    D&& items_start()
    {
        return set([](auto& s) { s.align_items = Align::Start; });
    }
    D&& items_center()
    {
        return set([](auto& s) { s.align_items = Align::Center; });
    }
    D&& items_end()
    {
        return set([](auto& s) { s.align_items = Align::End; });
    }
    D&& items_stretch()
    {
        return set([](auto& s) { s.align_items = Align::Stretch; });
    }
    D&& self_start()
    {
        return set([](auto& s) { s.align_self = Align::Start; });
    }
    D&& self_center()
    {
        return set([](auto& s) { s.align_self = Align::Center; });
    }
    D&& self_end()
    {
        return set([](auto& s) { s.align_self = Align::End; });
    }
    D&& self_stretch()
    {
        return set([](auto& s) { s.align_self = Align::Stretch; });
    }
    D&& justify_start()
    {
        return set([](auto& s) { s.justify = Justify::Start; });
    }
    D&& justify_center()
    {
        return set([](auto& s) { s.justify = Justify::Center; });
    }
    D&& justify_end()
    {
        return set([](auto& s) { s.justify = Justify::End; });
    }
    D&& justify_between()
    {
        return set([](auto& s) { s.justify = Justify::SpaceBetween; });
    }
    D&& justify_around()
    {
        return set([](auto& s) { s.justify = Justify::SpaceAround; });
    }
    D&& justify_evenly()
    {
        return set([](auto& s) { s.justify = Justify::SpaceEvenly; });
    }
    // Positioning. Insets place an absolute box inside its parent's padding box; on a box in
    // the flow they move it from where it was laid out, and its siblings stay where they are.
    D&& absolute()
    {
        return set([](auto& s) { s.position = Position::Absolute; });
    }
    D&& relative_position()
    {
        return set([](auto& s) { s.position = Position::Relative; });
    }
    D&& top(Length v)
    {
        return set([&](auto& s) { s.inset.top = v; });
    }
    D&& right(Length v)
    {
        return set([&](auto& s) { s.inset.right = v; });
    }
    D&& bottom(Length v)
    {
        return set([&](auto& s) { s.inset.bottom = v; });
    }
    D&& left(Length v)
    {
        return set([&](auto& s) { s.inset.left = v; });
    }
    D&& inset(Length v)
    {
        return set([&](auto& s) { s.inset = { v, v, v, v }; });
    }
    D&& hidden()
    {
        return set([](auto& s) { s.display = Display::None; });
    }
    D&& invisible()
    {
        return set([](auto& s) { s.visible = false; });
    }
    D&& visible(bool v = true)
    {
        return set([&](auto& s) { s.visible = v; });
    }
    // Overflow.
    D&& overflow_hidden()
    {
        return set([](auto& s) { s.overflow_x = s.overflow_y = Overflow::Hidden; });
    }
    D&& overflow_x_hidden()
    {
        return set([](auto& s) { s.overflow_x = Overflow::Hidden; });
    }
    D&& overflow_y_hidden()
    {
        return set([](auto& s) { s.overflow_y = Overflow::Hidden; });
    }
    D&& overflow_scroll()
    {
        return set([](auto& s) { s.overflow_x = s.overflow_y = Overflow::Scroll; });
    }
    D&& overflow_x_scroll()
    {
        return set([](auto& s) { s.overflow_x = Overflow::Scroll; });
    }
    D&& overflow_y_scroll()
    {
        return set([](auto& s) { s.overflow_y = Overflow::Scroll; });
    }
    // Box painting.
    D&& bg(Hsla c)
    {
        return set([&](auto& s) { s.background = c; });
    }
    D&& border(Length v = Length { Length::Unit::Px, 1 })
    {
        return set([&](auto& s) { s.border_widths = { v, v, v, v }; });
    }
    D&& border_t(Length v = Length { Length::Unit::Px, 1 })
    {
        return set([&](auto& s) { s.border_widths.top = v; });
    }
    D&& border_r(Length v = Length { Length::Unit::Px, 1 })
    {
        return set([&](auto& s) { s.border_widths.right = v; });
    }
    D&& border_b(Length v = Length { Length::Unit::Px, 1 })
    {
        return set([&](auto& s) { s.border_widths.bottom = v; });
    }
    D&& border_l(Length v = Length { Length::Unit::Px, 1 })
    {
        return set([&](auto& s) { s.border_widths.left = v; });
    }
    D&& border_color(Hsla c)
    {
        return set([&](auto& s) { s.border_color = c; });
    }
    D&& rounded(Length v)
    {
        return set([&](auto& s) { s.corner_radii = { v, v, v, v }; });
    }
    D&& rounded_full() { return rounded(Length { Length::Unit::Px, 9999 }); }
    D&& rounded_t(Length v)
    {
        return set([&](auto& s) { s.corner_radii.top_left = v, s.corner_radii.top_right = v; });
    }
    D&& rounded_b(Length v)
    {
        return set([&](auto& s) { s.corner_radii.bottom_left = v, s.corner_radii.bottom_right = v; });
    }
    D&& rounded_tl(Length v)
    {
        return set([&](auto& s) { s.corner_radii.top_left = v; });
    }
    D&& rounded_tr(Length v)
    {
        return set([&](auto& s) { s.corner_radii.top_right = v; });
    }
    D&& rounded_bl(Length v)
    {
        return set([&](auto& s) { s.corner_radii.bottom_left = v; });
    }
    D&& rounded_br(Length v)
    {
        return set([&](auto& s) { s.corner_radii.bottom_right = v; });
    }
    D&& shadow(std::vector<BoxShadow> v)
    {
        return set([&](auto& s) { s.shadows = std::move(v); });
    }
    // An outline around the box (see `Outline`).
    D&& ring(Hsla color, float width = 2, float offset = 2)
    {
        return set([&](auto& s) { s.outline = Outline { color, width, offset }; });
    }
    D&& shadow_md()
    {
        return shadow({ { hsla(0, 0, 0, 0.1f), { 0, 4 }, 6, -1 }, { hsla(0, 0, 0, 0.1f), { 0, 2 }, 4, -2 } });
    }
    D&& opacity(float v)
    {
        return set([&](auto& s) { s.opacity = v; });
    }
    D&& cursor(CursorStyle c)
    {
        return set([&](auto& s) { s.cursor = c; });
    }
    D&& cursor_pointer() { return cursor(CursorStyle::PointingHand); }
    // Text style for the subtree.
    D&& text_color(Hsla c)
    {
        return set([&](auto& s) { s.text.color = c; });
    }
    D&& text_size(Length v)
    {
        return set([&](auto& s) { s.text.font_size = v; });
    }
    D&& text_bg(Hsla c)
    {
        return set([&](auto& s) { s.text.background = c; });
    }
    D&& font_family(std::string f)
    {
        return set([&](auto& s) { s.text.font_family = std::move(f); });
    }
    D&& font_weight(FontWeight w)
    {
        return set([&](auto& s) { s.text.font_weight = w; });
    }
    D&& italic()
    {
        return set([](auto& s) { s.text.italic = true; });
    }
    D&& line_height(Length v)
    {
        return set([&](auto& s) { s.text.line_height = v; });
    }
    D&& underline(Underline u = {})
    {
        return set([&](auto& s) { s.text.underline = u; });
    }
    D&& line_through(Strikethrough t = {})
    {
        return set([&](auto& s) { s.text.strikethrough = t; });
    }
    D&& whitespace_nowrap()
    {
        return set([](auto& s) { s.text.white_space = WhiteSpace::NoWrap; });
    }
    D&& whitespace_normal()
    {
        return set([](auto& s) { s.text.white_space = WhiteSpace::Normal; });
    }
    // One line, cut with "…" at the end when it does not fit.
    D&& truncate()
    {
        return set(
            [](auto& s) { s.text.white_space = WhiteSpace::NoWrap, s.text.overflow = TextOverflow::EllipsisEnd; });
    }
    D&& text_ellipsis_start()
    {
        return set(
            [](auto& s) { s.text.white_space = WhiteSpace::NoWrap, s.text.overflow = TextOverflow::EllipsisStart; });
    }
    D&& text_left()
    {
        return set([](auto& s) { s.text.align = TextAlign::Left; });
    }
    D&& text_center()
    {
        return set([](auto& s) { s.text.align = TextAlign::Center; });
    }
    D&& text_right()
    {
        return set([](auto& s) { s.text.align = TextAlign::Right; });
    }

private:
    // Builders return an rvalue so chains move into `AnyElement`/`Div` without copies.
    template<typename F> D&& set(F&& f)
    {
        D& self = static_cast<D&>(*this);
        f(self.style());
        return std::move(self);
    }
};

struct Style : Styled<Style> {
    Display display = Display::Flex;
    Position position = Position::Relative;
    FlexDirection direction = FlexDirection::Column;
    FlexWrap wrap = FlexWrap::NoWrap;
    Length width, height, min_width, min_height, max_width, max_height;
    Edges<Length> padding { gui::px(0), gui::px(0), gui::px(0), gui::px(0) };
    Edges<Length> margin { gui::px(0), gui::px(0), gui::px(0), gui::px(0) };
    Edges<Length> inset;
    Edges<Length> border_widths { gui::px(0), gui::px(0), gui::px(0), gui::px(0) };
    Length gap_x = gui::px(0), gap_y = gui::px(0);
    float grow = 0, shrink = 1;
    Length basis;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Justify justify = Justify::Start;
    AlignContent align_content = AlignContent::Stretch;
    Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;

    std::optional<Hsla> background;
    Hsla border_color = transparent_black();
    Corners<Length> corner_radii { gui::px(0), gui::px(0), gui::px(0), gui::px(0) };
    std::vector<BoxShadow> shadows;
    std::optional<Outline> outline;
    float opacity = 1;
    bool visible = true;
    std::optional<CursorStyle> cursor;
    TextStyleRefinement text;

    Style& style() { return *this; }
    LayoutStyle to_layout(float rem) const;
    Edges<float> border_px(float rem) const;
    // Radii in px, never more than half the shorter side.
    Corners<float> radii_px(float rem, Size size) const;
};

} // namespace gui
