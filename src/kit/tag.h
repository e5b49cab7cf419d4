#pragma once

// Small display components: a tag (chip), a count or text badge, and an avatar.

#include <optional>
#include <string>

#include "gui/div.h"
#include "kit/control_size.h"

namespace kit {

enum class TagStyle : std::uint8_t { Secondary, Primary, Success, Warning, Danger, Info, Custom };

struct TagColors {
    gui::Hsla background, text, border;
};

class Tag {
public:
    explicit Tag(std::string text)
        : text_(std::move(text))
    {
    }
    Tag&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    Tag&& style(TagStyle s)
    {
        style_ = s;
        return std::move(*this);
    }
    Tag&& custom(TagColors colors)
    {
        style_ = TagStyle::Custom;
        custom_ = colors;
        return std::move(*this);
    }
    // Border and text in the colour, no fill.
    Tag&& outline(bool on = true)
    {
        outline_ = on;
        return std::move(*this);
    }
    Tag&& small()
    {
        small_ = true;
        return std::move(*this);
    }
    Tag&& rounded(gui::Length r)
    {
        radius_ = r;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    std::string text_;
    std::optional<gui::ElementId> id_;
    TagStyle style_ = TagStyle::Secondary;
    std::optional<TagColors> custom_;
    bool outline_ = false, small_ = false;
    std::optional<gui::Length> radius_;
};

inline Tag tag(std::string text)
{
    return Tag(std::move(text));
}

// A count in a small circle at the top-right corner of `child`; 0 shows nothing and
// counts above `max` show "max+".
class Badge {
public:
    Badge&& count(int n)
    {
        count_ = n;
        return std::move(*this);
    }
    Badge&& max(int m)
    {
        max_ = m;
        return std::move(*this);
    }
    Badge&& child(gui::AnyElement e)
    {
        child_ = std::move(e);
        return std::move(*this);
    }
    Badge&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;
    // The text the badge shows for `count` (empty when hidden).
    static std::string label(int count, int max);

private:
    int count_ = 0, max_ = 99;
    gui::AnyElement child_;
    std::optional<gui::ElementId> id_;
};

inline Badge badge()
{
    return Badge();
}
// A small filled label ("DEV").
gui::AnyElement text_badge(std::string text);

class Avatar {
public:
    explicit Avatar(std::string name)
        : name_(std::move(name))
    {
    }
    Avatar&& size(gui::Length s)
    {
        size_ = s;
        return std::move(*this);
    }
    Avatar&& xsmall() { return size(gui::px(16)); }
    Avatar&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    // The person's picture at `url`, fetched through the app's remote images; the initials
    // show while it loads, when it fails and when there is no address (absent or empty).
    Avatar&& image(std::optional<std::string> url)
    {
        image_url_ = std::move(url);
        return std::move(*this);
    }
    // Initials: first letters of the first and last words, upper-cased ("?" when none).
    static std::string initials(std::string_view name);
    gui::AnyElement into_element() &&;

private:
    std::string name_;
    std::optional<std::string> image_url_;
    gui::Length size_ = gui::px(24);
    std::optional<gui::ElementId> id_;
};

inline Avatar avatar(std::string name)
{
    return Avatar(std::move(name));
}

} // namespace kit
