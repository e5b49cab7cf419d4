#pragma once

// The settings component: pages listed in a sidebar, each page with a title, an optional
// description and groups of items; an item has a title, a description and a field
// (switch, checkbox, number input or an element of the owner's). Fields read the current
// value through their getter on every frame and write through their setter; the
// component stores no setting itself.
//
// The search field above the page list keeps, on the page shown, the items whose title
// or description contains the query (blanks around it ignored, letters compared without
// case); groups left without items are hidden, and when nothing is left the page says so.
//
// The selected page, the search text and the number inputs' typing state are kept under
// the component's id for as long as it is on screen.
//
// Element ids (inside the component's own): page buttons ("settings-page", n), the search
// input "settings-search", groups "settings-group-<page>-<group>", items
// "settings-item-<page>-<group>-<item>", their fields "settings-field-<page>-<group>-<item>"
// and the message "settings-empty".

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/div.h"
#include "kit/number_input.h"

namespace kit {

class SettingField {
public:
    using BoolGetter = std::function<bool(gui::App&)>;
    using BoolSetter = std::function<void(bool, gui::App&)>;
    using NumberGetter = std::function<double(gui::App&)>;
    using NumberSetter = std::function<void(double, gui::App&)>;
    using Render = std::function<gui::AnyElement(gui::Window&, gui::App&)>;

    static SettingField switch_field(BoolGetter get, BoolSetter set);
    static SettingField checkbox(BoolGetter get, BoolSetter set);
    static SettingField number_input(NumberRange range, NumberGetter get, NumberSetter set);
    // An element of the owner's, built every frame (it handles its own input).
    static SettingField element(Render render);

    // The value shown when the field has no getter.
    SettingField&& default_value(bool value);
    SettingField&& default_value(double value);

    enum class Kind : std::uint8_t { Switch, Checkbox, Number, Element };
    Kind kind() const { return kind_; }
    bool bool_value(gui::App& app) const { return get_bool_ ? get_bool_(app) : default_bool_; }
    double number_value(gui::App& app) const { return get_number_ ? get_number_(app) : default_number_; }

private:
    friend class Settings;
    Kind kind_ = Kind::Element;
    BoolGetter get_bool_;
    BoolSetter set_bool_;
    NumberGetter get_number_;
    NumberSetter set_number_;
    NumberRange range_;
    Render render_;
    bool default_bool_ = false;
    double default_number_ = 0;
};

class SettingItem {
public:
    SettingItem(std::string title, SettingField field)
        : title_(std::move(title))
        , field_(std::move(field))
    {
    }
    SettingItem&& description(std::string text)
    {
        description_ = std::move(text);
        return std::move(*this);
    }
    const std::string& title() const { return title_; }
    const std::string& description() const { return description_; }
    // Whether the title or the description contains `query`, ignoring case; an empty
    // query matches everything.
    bool matches(std::string_view query) const;

private:
    friend class Settings;
    std::string title_, description_;
    SettingField field_;
};

class SettingGroup {
public:
    SettingGroup() = default;
    explicit SettingGroup(std::string title)
        : title_(std::move(title))
    {
    }
    SettingGroup&& title(std::string text)
    {
        title_ = std::move(text);
        return std::move(*this);
    }
    SettingGroup&& item(SettingItem item)
    {
        items_.push_back(std::move(item));
        return std::move(*this);
    }
    SettingGroup&& items(std::vector<SettingItem> items)
    {
        for (auto& i : items)
            items_.push_back(std::move(i));
        return std::move(*this);
    }

private:
    friend class Settings;
    std::string title_;
    std::vector<SettingItem> items_;
};

class SettingPage {
public:
    explicit SettingPage(std::string title)
        : title_(std::move(title))
    {
    }
    SettingPage&& description(std::string text)
    {
        description_ = std::move(text);
        return std::move(*this);
    }
    SettingPage&& group(SettingGroup group)
    {
        groups_.push_back(std::move(group));
        return std::move(*this);
    }
    SettingPage&& groups(std::vector<SettingGroup> groups)
    {
        for (auto& g : groups)
            groups_.push_back(std::move(g));
        return std::move(*this);
    }

private:
    friend class Settings;
    std::string title_, description_;
    std::vector<SettingGroup> groups_;
};

class Settings {
public:
    explicit Settings(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    Settings&& page(SettingPage page)
    {
        pages_.push_back(std::move(page));
        return std::move(*this);
    }
    // The page shown first (until the user picks another).
    Settings&& default_page(std::size_t index)
    {
        default_page_ = index;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

    // The text shown when the search leaves no item.
    static constexpr std::string_view kNoResults = "No settings match your search.";

private:
    struct Frame; // one frame's building, step by step (settings.cpp)
    gui::AnyElement render(gui::Window& window, gui::App& app);

    gui::ElementId id_;
    std::vector<SettingPage> pages_;
    std::size_t default_page_ = 0;
};

inline Settings settings(gui::ElementId id)
{
    return Settings(std::move(id));
}

} // namespace kit
