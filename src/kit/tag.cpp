#include "kit/tag.h"

#include <cctype>
#include <vector>

#include "gui/img.h"
#include "gui/remote_image.h"
#include "kit/theme.h"

namespace kit {
namespace {

// A Custom style without colours of its own ends up here too, and gets the same neutral colours as
// Secondary.
TagColors colors_for(TagStyle style, const ThemeColors& c)
{
    // One theme colour gives all three parts: a 12% fill, full-strength text and a 35% border.
    auto tinted = [&](gui::Hsla base) { return TagColors { base.opacity(0.12f), base, base.opacity(0.35f) }; };
    switch (style) {
    case TagStyle::Primary:
        return { c.primary, c.primary_foreground, c.primary };
    case TagStyle::Success:
        return tinted(c.success);
    case TagStyle::Warning:
        return tinted(c.warning);
    case TagStyle::Danger:
        return tinted(c.danger);
    case TagStyle::Info:
        return tinted(c.info);
    case TagStyle::Secondary:
    case TagStyle::Custom:
        break;
    }
    return { c.secondary, c.secondary_foreground, c.border };
}

// Bytes of the first UTF-8 character of `word`, upper-cased when ASCII.
std::string first_char(std::string_view word)
{
    // The word must not be empty, since its first byte is read at once. That lead byte alone tells
    // the length: 0xc3 gives 2 bytes, 0xe2 gives 3.
    std::size_t n = 1;
    unsigned char b = static_cast<unsigned char>(word[0]);
    if (b >= 0xf0)
        n = 4;
    else if (b >= 0xe0)
        n = 3;
    else if (b >= 0xc0)
        n = 2;
    // A character cut off at the end of the word yields just the bytes that are there.
    std::string s(word.substr(0, std::min(n, word.size())));
    if (n == 1)
        s[0] = char(std::toupper(b));
    return s;
}

// The initials on a disc of a stable hue per name, so the same person keeps one colour.
gui::Div initials_box(const std::string& name, gui::Length size)
{
    auto& app = gui::App::current();
    // FNV-1a over the name's bytes, wrapping at 32 bits. It depends on nothing but the name, so
    // the hue is the same in each run; an empty name keeps the start value and gets hue 61 of 360.
    std::uint32_t hash = 2166136261u;
    for (unsigned char ch : name)
        hash = (hash ^ ch) * 16777619u;
    // Only the hue varies by name. Lightness drops in dark mode, and the initials are white in
    // both.
    gui::Hsla bg { float(hash % 360) / 360.f, 0.45f, Theme::of(app).is_dark() ? 0.35f : 0.6f, 1 };
    // The size may be relative to the font, so it is resolved to pixels to scale the initials: a
    // 24 px disc gets 10.08 px text, while a 16 px one would get 6.72 and is held at 7.
    float side = size.to_pixels(Theme::of(app).font_size);
    return gui::h_flex()
        .flex_none()
        .size(size)
        .justify_center()
        .rounded_full()
        .bg(bg)
        .text_color(gui::white())
        .font_weight(gui::FontWeight::Semibold)
        .text_size(gui::px(std::max(7.f, side * 0.42f)))
        .whitespace_nowrap()
        .child(Avatar::initials(name));
}

} // namespace

gui::AnyElement Tag::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    // Custom colours win over the style even when the style is set after them, because setting a
    // style does not clear them.
    TagColors colors = custom_ ? *custom_ : colors_for(style_, theme.colors);
    auto box = gui::h_flex()
                   .flex_none()
                   .border()
                   .border_color(colors.border)
                   .text_color(colors.text)
                   .rounded(radius_.value_or(gui::px(theme.radius)))
                   .whitespace_nowrap()
                   .text_size(gui::rems(small_ ? 0.75f : 0.875f))
                   .p_y(gui::rems(small_ ? 0.125f : 0.1875f))
                   .p_x(gui::rems(small_ ? 0.375f : 0.5f))
                   .child(text_);
    // An outlined tag keeps the border and text colours of its filled form and only lacks the
    // background.
    if (!outline_)
        box.bg(colors.background);
    if (id_)
        box.id(*id_);
    return box;
}

// Zero and negative counts give an empty string, which the caller takes as "no badge". With a max
// of 99, 99 stays "99" and 100 becomes "99+".
std::string Badge::label(int count, int max)
{
    if (count <= 0)
        return {};
    if (count > max)
        return std::to_string(max) + "+";
    return std::to_string(count);
}

// The outer box is positioned so that the absolutely placed count is measured from its corner, and
// the count takes no room in the layout.
gui::AnyElement Badge::into_element() &&
{
    auto& app = gui::App::current();
    const auto& c = Theme::of(app).colors;
    auto box = gui::div().relative_position().flex_none();
    if (id_)
        box.id(*id_);
    if (child_)
        box.child(std::move(child_));
    std::string text = label(count_, max_);
    if (!text.empty()) {
        // The minimum width equals the height, so a single digit sits in a circle and longer text
        // stretches it into a pill. The negative offsets let it hang over the child's top-right
        // corner.
        box.child(gui::h_flex()
                      .absolute()
                      .top(gui::px(-6))
                      .right(gui::px(-8))
                      .h(gui::px(16))
                      .min_w(gui::px(16))
                      .p_x(gui::px(4))
                      .justify_center()
                      .rounded_full()
                      .bg(c.danger)
                      .text_color(c.danger_foreground)
                      .text_size(gui::px(10))
                      .font_weight(gui::FontWeight::Semibold)
                      .whitespace_nowrap()
                      .child(text));
    }
    return box;
}

// Text and fill share the theme's warning colour, the fill at 20% so that the text stands out from
// it.
gui::AnyElement text_badge(std::string text)
{
    auto& app = gui::App::current();
    const auto& c = Theme::of(app).colors;
    return gui::h_flex()
        .flex_none()
        .p_x(gui::px(5))
        .h(gui::px(16))
        .rounded(gui::px(4))
        .bg(c.warning.opacity(0.2f))
        .text_color(c.warning)
        .text_size(gui::px(10))
        .font_weight(gui::FontWeight::Bold)
        .whitespace_nowrap()
        .child(std::move(text));
}

// Splits on ASCII-style whitespace and uses only the outer words: "red green blue" gives "RB",
// "red" gives "R", and a blank name gives "?".
std::string Avatar::initials(std::string_view name)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
            ++i;
        std::size_t start = i;
        while (i < name.size() && !std::isspace(static_cast<unsigned char>(name[i])))
            ++i;
        // Trailing spaces leave an empty word at the end, which must not be stored because
        // first_char reads its first byte.
        if (i > start)
            words.push_back(name.substr(start, i - start));
    }
    if (words.empty())
        return "?";
    std::string out = first_char(words.front());
    if (words.size() > 1)
        out += first_char(words.back());
    return out;
}

gui::AnyElement Avatar::into_element() &&
{
    if (!image_url_ || image_url_->empty()) {
        auto box = initials_box(name_, size_);
        if (id_)
            box.id(*id_);
        return box;
    }
    // The name and size are copied into the closure, since it can be called after this avatar is
    // gone.
    auto placeholder = [name = name_, size = size_] { return gui::AnyElement(initials_box(name, size)); };
    auto box = gui::div().flex_none().size(size_).child(gui::img(gui::remote_image(*image_url_))
                                                            .flex_none()
                                                            .size(size_)
                                                            .rounded_full()
                                                            .loading(placeholder)
                                                            .fallback(placeholder));
    // The id goes on the outer box, as it does on the initials, so lookups work the same with or
    // without a picture.
    if (id_)
        box.id(*id_);
    return box;
}

} // namespace kit
