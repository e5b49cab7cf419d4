/*
 * Builds the settings component anew each frame from the pages the owner describes, while the
 * chosen page, the search input and the number inputs live in state kept under the component's id.
 * Rendering fetches that state, settles the page index and the trimmed query, then builds the
 * sidebar and the content. The content step filters items by the query and notes which number
 * inputs it used; inputs left unused are dropped afterwards, so that step has to come last. Values
 * flow from the owner's getters into the controls, and user changes go back through the setters.
 */
#include "kit/settings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "gui/window.h"
#include "kit/build_at_layout.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "kit/toggle.h"

namespace kit {
namespace {

// The texts searched are the program's own English texts, so folding ASCII letters is
// enough to ignore case.
char fold(char c)
{
    // Bytes outside A to Z pass through unchanged, so 'Q' becomes 'q' while the bytes of a
    // non-ASCII letter have to match exactly.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Folds both sides during the comparison, so no lowered copies are made. An empty query in an
// empty text counts as not found, because the search then returns the end; `matches` therefore
// handles the empty query itself.
bool contains_folded(std::string_view text, std::string_view query)
{
    return std::search(text.begin(), text.end(), query.begin(), query.end(), [](char a, char b) {
        return fold(a) == fold(b);
    }) != text.end();
}

// Returns a view into the caller's characters, so it is valid only as long as they are. Text made
// of blanks alone comes back empty.
std::string_view trim(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What the component keeps across frames.
struct SettingsState {
    // Read only once `page_chosen` is set; until then each frame follows the owner's default page.
    std::size_t page = 0;
    bool page_chosen = false;
    gui::Entity<InputState> search;
    struct NumberField {
        gui::Entity<NumberInputState> state;
        // Replaced every frame, so the latest setter the owner gave is the one called.
        std::shared_ptr<SettingField::NumberSetter> setter;
        // Kept beside the input it listens to, so erasing the entry lets go of both.
        gui::Subscription changed;
    };
    // Keyed by position as "page-group-item": "0-1-2" is the third item in the second group of the
    // first page.
    std::map<std::string, NumberField> numbers;
};

} // namespace

// Either function may be empty: without a getter the default value is shown, and without a setter
// the control gets no click handler.
SettingField SettingField::switch_field(BoolGetter get, BoolSetter set)
{
    SettingField f;
    f.kind_ = Kind::Switch;
    f.get_bool_ = std::move(get);
    f.set_bool_ = std::move(set);
    return f;
}

// Stored just like a switch; the kind only decides which control is drawn.
SettingField SettingField::checkbox(BoolGetter get, BoolSetter set)
{
    SettingField f = switch_field(std::move(get), std::move(set));
    f.kind_ = Kind::Checkbox;
    return f;
}

// The range is compared with the kept input's on every frame, so an owner may pass a different one
// later.
SettingField SettingField::number_input(NumberRange range, NumberGetter get, NumberSetter set)
{
    SettingField f;
    f.kind_ = Kind::Number;
    f.range_ = range;
    f.get_number_ = std::move(get);
    f.set_number_ = std::move(set);
    return f;
}

SettingField SettingField::element(Render render)
{
    SettingField f;
    f.kind_ = Kind::Element;
    f.render_ = std::move(render);
    return f;
}

SettingField&& SettingField::default_value(bool value)
{
    default_bool_ = value;
    return std::move(*this);
}

// Sets only the number default, which a switch or checkbox doesn't read. An integer literal is
// ambiguous between the two overloads, so write 5.0 rather than 5.
SettingField&& SettingField::default_value(double value)
{
    default_number_ = value;
    return std::move(*this);
}

bool SettingItem::matches(std::string_view query) const
{
    // Trimmed here as well, since callers other than the component may pass a raw query.
    query = trim(query);
    return query.empty() || contains_folded(title_, query) || contains_folded(description_, query);
}

gui::AnyElement Settings::into_element() &&
{
    // Moves the whole component into shared ownership, so the callback doesn't depend on the
    // object this was called on, which is left moved-from.
    auto self = std::make_shared<Settings>(std::move(*this));
    return BuildAtLayout([self](gui::Window& window, gui::App& app) { return self->render(window, app); });
}

// One frame of the component: what each step of building it reads, and the number fields
// the frame shows.
struct Settings::Frame {
    // The references hold only during one `render` call, so handlers that run later must not
    // capture the frame; they take copies or weak handles instead.
    Settings& settings;
    gui::Window& window;
    gui::App& app;
    const Theme& theme;
    gui::Entity<SettingsState> state;
    // Already limited to the existing pages; it is 0 when there are none, so check for that before
    // indexing.
    std::size_t page_index = 0;
    std::string query;
    // Filled by `number_control` while the content is built and read by `drop_unshown_numbers`.
    std::set<std::string> numbers_used;

    // The search field and the page list.
    gui::Div sidebar()
    {
        const auto& c = theme.colors;
        const SettingsState& st = state.read(app);
        auto sidebar = gui::v_flex()
                           .id("settings-sidebar")
                           .flex_none()
                           .w(gui::rems(14))
                           .h_full()
                           .gap(gui::px(2))
                           .p(gui::rems(0.75f))
                           .bg(c.sidebar)
                           .text_color(c.sidebar_foreground)
                           .border_r()
                           .border_color(c.border);
        sidebar.child(gui::div()
                          .mb(gui::rems(0.5f))
                          .child(text_input(st.search)
                                     .id("settings-search")
                                     .prefix(icon("search").size(gui::rems(0.875f)))
                                     .cleanable()
                                     .size(ControlSize::Small)));
        for (std::size_t i = 0; i < settings.pages_.size(); ++i)
            sidebar.child(page_entry(i));
        return sidebar;
    }

    gui::Div page_entry(std::size_t i)
    {
        const auto& c = theme.colors;
        const bool selected = i == page_index;
        // The click handler holds the state weakly and the index by value, so it doesn't keep the
        // state alive; if the state is gone, the click does nothing.
        auto entry
            = gui::h_flex()
                  .id(gui::ElementId("settings-page", std::int64_t(i)))
                  .state_selected(selected)
                  .h(gui::rems(2))
                  .p_x(gui::rems(0.625f))
                  .rounded(gui::px(theme.radius))
                  .text_size(gui::rems(0.875f))
                  .cursor_pointer()
                  .hover([bg = c.sidebar_accent](gui::Style& s) { s.bg(bg); })
                  .on_click([weak_state = state.downgrade(), i](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                      (void)weak_state.update(app, [&](SettingsState& s, gui::Context<SettingsState>& cx) {
                          // Both fields change together, because `render` ignores the page until
                          // it is marked as chosen.
                          s.page = i;
                          s.page_chosen = true;
                          cx.notify();
                      });
                  })
                  .child(gui::div().truncate().child(settings.pages_[i].title_));
        if (selected)
            entry.bg(c.sidebar_accent).text_color(c.foreground).font_weight(gui::FontWeight::Medium);
        return entry;
    }

    // The page shown: its title and description, then its groups (those the search
    // leaves something in).
    gui::Div content()
    {
        const auto& c = theme.colors;
        auto content = gui::v_flex()
                           .id("settings-content")
                           .flex_1()
                           .min_w(gui::px(0))
                           .h_full()
                           .overflow_y_scroll()
                           .p(gui::rems(1.5f))
                           .gap(gui::rems(1.5f));
        // With no pages, index 0 refers to nothing, so this has to come before the lookup below.
        if (settings.pages_.empty())
            return content;
        SettingPage& page = settings.pages_[page_index];
        auto header = gui::v_flex().gap(gui::rems(0.25f));
        header.child(gui::div()
                         .id("settings-page-title")
                         .text_size(gui::rems(1.25f))
                         .font_weight(gui::FontWeight::Semibold)
                         .child(page.title_));
        if (!page.description_.empty())
            header.child(gui::div()
                             .id("settings-page-description")
                             .text_size(gui::rems(0.875f))
                             .text_color(c.muted_foreground)
                             .child(page.description_));
        content.child(std::move(header));

        bool any = false;
        for (std::size_t g = 0; g < page.groups_.size(); ++g) {
            std::size_t shown = 0;
            auto section = group_section(page.groups_[g], g, shown);
            // Groups are hidden only during a search; without a query, a group that has no items
            // still shows its title.
            if (shown == 0 && !query.empty())
                continue; // the search left nothing in this group
            any = any || shown > 0;
            content.child(std::move(section));
        }
        // A page that simply has no items doesn't get this message, as it needs a query.
        if (!any && !query.empty())
            content.child(gui::div()
                              .id("settings-empty")
                              .p_y(gui::rems(2))
                              .text_center()
                              .text_size(gui::rems(0.875f))
                              .text_color(c.muted_foreground)
                              .child(std::string(kNoResults)));
        return content;
    }

    // A group's title and the rows of its items that match the search (`shown` of them).
    gui::Div group_section(SettingGroup& group, std::size_t g, std::size_t& shown)
    {
        const auto& c = theme.colors;
        // Keys use positions in the owner's lists, not among the matches, so an item keeps its
        // key, and with it its number input, while a search hides its neighbours.
        const std::string group_key = std::to_string(page_index) + "-" + std::to_string(g);
        auto rows
            = gui::v_flex().border().border_color(c.border).rounded(gui::px(theme.radius * 1.5f)).overflow_hidden();
        for (std::size_t i = 0; i < group.items_.size(); ++i) {
            SettingItem& item = group.items_[i];
            if (!item.matches(query))
                continue;
            // `shown` is still 0 for the first match, whatever its index, and that row goes
            // without a separator.
            rows.child(item_row(item, group_key + "-" + std::to_string(i), shown == 0));
            ++shown;
        }
        auto section = gui::v_flex().id("settings-group-" + group_key).gap(gui::rems(0.5f));
        if (!group.title_.empty())
            section.child(gui::div()
                              .text_size(gui::rems(0.8125f))
                              .font_weight(gui::FontWeight::Semibold)
                              .text_color(c.muted_foreground)
                              .child(group.title_));
        // Leaves out the bordered box when it would have no rows.
        if (shown > 0)
            section.child(std::move(rows));
        return section;
    }

    // An item's title and description beside its control.
    gui::Div item_row(SettingItem& item, const std::string& key, bool first)
    {
        const auto& c = theme.colors;
        auto text = gui::v_flex().flex_1().min_w(gui::px(0)).gap(gui::px(2));
        text.child(gui::div().text_size(gui::rems(0.875f)).font_weight(gui::FontWeight::Medium).child(item.title_));
        if (!item.description_.empty())
            text.child(
                gui::div().text_size(gui::rems(0.8125f)).text_color(c.muted_foreground).child(item.description_));
        auto row = gui::h_flex()
                       .id("settings-item-" + key)
                       .gap(gui::rems(1))
                       .p_x(gui::rems(1))
                       .p_y(gui::rems(0.75f))
                       .child(std::move(text))
                       .child(gui::div().flex_none().child(control(item.field_, key)));
        // The line belongs to the lower of two rows: if items 2 and 4 match, only item 4 draws
        // one.
        if (!first)
            row.border_t().border_color(c.border);
        return row;
    }

    gui::AnyElement control(SettingField& field, const std::string& key)
    {
        const std::string field_id = "settings-field-" + key;
        switch (field.kind_) {
        case SettingField::Kind::Switch:
        case SettingField::Kind::Checkbox: {
            auto toggle
                = field.kind_ == SettingField::Kind::Switch ? switch_control(field_id) : kit::checkbox(field_id);
            // The getter is asked again on every frame, so the control follows the setting even
            // when something else changes it.
            toggle.checked(field.bool_value(app));
            // Copies the setter into the handler, which then doesn't refer to the field of this
            // frame's component.
            if (auto set = field.set_bool_)
                toggle.on_click([set](bool value, gui::Window&, gui::App& app) { set(value, app); });
            return toggle;
        }
        case SettingField::Kind::Number:
            return number_control(field, key, field_id);
        case SettingField::Kind::Element:
            return gui::div().id(field_id).child(field.render_ ? field.render_(window, app) : gui::empty());
        }
        // Every kind returns above, so only a value outside the enum gets here.
        return {};
    }

    // A number field keeps its input (and what the user is typing) across frames, under
    // the item's key; the setter it calls is the latest the owner gave.
    gui::AnyElement number_control(SettingField& field, const std::string& key, const std::string& field_id)
    {
        // Marks the key as in use this frame; without it the input would be dropped at the end of
        // `render` and made anew on the next frame, losing what is being typed.
        numbers_used.insert(key);
        auto number = state.update(app, [&](SettingsState& s, gui::Context<SettingsState>&) {
            auto found = s.numbers.find(key);
            if (found == s.numbers.end()) {
                auto input = NumberInputState::create(window, app, field.range_);
                // The subscription is made once per input, but the owner may pass a new setter
                // each frame. Both share this slot, so storing into it below redirects the
                // existing subscription.
                auto setter = std::make_shared<SettingField::NumberSetter>();
                auto changed = app.subscribe<NumberInputChanged>(
                    input, [setter](const gui::Entity<NumberInputState>&, const NumberInputChanged& e, gui::App& app) {
                        // The slot holds an empty function when the owner gave no setter, and
                        // calling that would throw.
                        if (*setter)
                            (*setter)(e.value, app);
                    });
                found = s.numbers.emplace(key, SettingsState::NumberField { input, setter, std::move(changed) }).first;
            }
            *found->second.setter = field.set_number_;
            // Returns a copy of the handle, so the input can be read and updated after the state's
            // update has ended.
            return found->second.state;
        });
        // Show the setting's value unless the user is typing in the field.
        const NumberInputState& ns = number.read(app);
        double wanted = field.number_value(app);
        bool typing = ns.input().read(app).focused();
        // The wanted value is clamped before comparing because the input is expected to hold a
        // value within its range. With a range of 0 to 10 and a setting of 15, an input at 10
        // already agrees; comparing 15 with 10 would update it on every frame.
        if (ns.range() != field.range_
            || (!typing && std::isfinite(wanted)
                && std::clamp(wanted, field.range_.min, field.range_.max) != ns.value()))
            number.update(app, [&](NumberInputState& s, gui::Context<NumberInputState>& cx) {
                // The range goes first so that the value is set under the new limits. It is
                // applied even while the user types, but the value is then left alone so the text
                // isn't overwritten.
                s.set_range(field.range_, cx);
                if (!typing)
                    s.set_value(wanted, cx);
            });
        return number_input(number).id(field_id).size(ControlSize::Small);
    }

    // Number fields of rows no longer shown lose their typing state.
    void drop_unshown_numbers()
    {
        // Looks before updating, so a frame with nothing to drop leaves the state alone. Switching
        // pages or searching can both leave inputs unused.
        if (std::ranges::any_of(
                state.read(app).numbers, [&](const auto& entry) { return !numbers_used.contains(entry.first); }))
            state.update(app, [&](SettingsState& s, gui::Context<SettingsState>&) {
                std::erase_if(s.numbers, [&](const auto& entry) { return !numbers_used.contains(entry.first); });
            });
    }
};

gui::AnyElement Settings::render(gui::Window& window, gui::App& app)
{
    // The callback supplies the initial state for this id; later frames get the kept one back,
    // with its search text and chosen page.
    auto state = window.use_keyed_state<SettingsState>(
        "kit-settings/" + window.global_id(&id_), [&](gui::Context<SettingsState>&) {
            auto search = InputState::create(window, app);
            search.update(
                app, [](InputState& s, gui::Context<InputState>& cx) { s.set_placeholder("Search settings...", cx); });
            return SettingsState { .page = default_page_, .search = search };
        });
    const SettingsState& st = state.read(app);
    Frame frame { *this, window, app, Theme::of(app), state };
    // An index past the end shows the last page: with 3 pages, a default of 5 becomes 2. The empty
    // case is separate because `size() - 1` would wrap around to a huge number. The stored page
    // isn't changed, so it applies again if the pages return.
    frame.page_index = pages_.empty() ? 0 : std::min(st.page_chosen ? st.page : default_page_, pages_.size() - 1);
    // Copied into a string because the trimmed view points into the text it was given.
    frame.query = std::string(trim(st.search.read(app).value()));

    auto sidebar = frame.sidebar();
    auto content = frame.content();
    // Has to follow `content`, which records the keys in use; run earlier, it would find none and
    // drop every input. With no pages nothing is recorded, so the inputs are kept.
    if (!pages_.empty())
        frame.drop_unshown_numbers();
    return gui::h_flex().id(id_).size_full().items_start().child(std::move(sidebar)).child(std::move(content));
}

} // namespace kit
