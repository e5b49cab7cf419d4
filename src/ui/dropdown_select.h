#pragma once

// A searchable dropdown select, generic over its item type. The host builds a
// `DropdownSelectConfig` on every render and renders `DropdownSelect(config)`: a trigger
// showing the current item (or the placeholder) that opens the kit's searchable list in a
// popover. Choosing a row closes the popover and calls `on_change` with the item's value.
//
// What must outlive one render — the list with its search text and highlighted row —
// lives in a runtime entity kept in the window under "dropdown-select-runtime:" + id, so
// each dropdown of a view needs its own id and the host keeps no dropdown state. Every
// enabled render hands the latest options to the list, which re-filters them with the
// current query and keeps the highlight on the same value even when it moved.
//
// UI thread only; searching is synchronous.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/anchored.h"
#include "gui/div.h"
#include "gui/window.h"
#include "kit/build_at_layout.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/list.h"
#include "kit/list_item.h"
#include "kit/popover.h"
#include "kit/theme.h"

namespace ui::dropdown_select {

// An option of a dropdown. `Value` identifies the same option across option lists;
// `matches` receives the query already trimmed (empty for no query). `render_selected`,
// the trigger's content, is optional and defaults to `render_item`.
template<typename I>
concept DropdownSelectItem
    = std::copy_constructible<I> && std::equality_comparable<typename I::Value> && std::copy_constructible<
        typename I::Value> && requires(const I& item, std::string_view query, gui::Window& window, gui::App& app)
{
    {
        item.value()
        } -> std::convertible_to<typename I::Value>;
    {
        item.is_selected()
        } -> std::convertible_to<bool>;
    {
        item.matches(query)
        } -> std::convertible_to<bool>;
    {
        item.render_item(window, app)
        } -> std::convertible_to<gui::AnyElement>;
};

template<typename I>
using ChangeHandler = std::shared_ptr<const std::function<void(typename I::Value, gui::Window&, gui::App&)>>;

template<typename I> struct DropdownSelectConfig {
    std::string id; // the trigger's element id; also keys the runtime and the popover
    std::string placeholder = "Select...";
    std::string search_placeholder = "Search...";
    std::optional<std::string> label; // a small caption above the value
    std::vector<I> options;
    std::optional<float> height; // px; none fills the dropdown's height
    ChangeHandler<I> on_change;
    float width = 240;
    float menu_width = 240;
    bool disabled = false;
    bool searchable = true;
    gui::Corner anchor = gui::Corner::TopLeft;

    explicit DropdownSelectConfig(std::string id)
        : id(std::move(id))
    {
    }
    DropdownSelectConfig&& with_options(std::vector<I> list) &&
    {
        options = std::move(list);
        return std::move(*this);
    }
    DropdownSelectConfig&& with_placeholder(std::string text) &&
    {
        placeholder = std::move(text);
        return std::move(*this);
    }
    DropdownSelectConfig&& with_search_placeholder(std::string text) &&
    {
        search_placeholder = std::move(text);
        return std::move(*this);
    }
    DropdownSelectConfig&& with_label(std::string text) &&
    {
        label = std::move(text);
        return std::move(*this);
    }
    DropdownSelectConfig&& with_height(float px) &&
    {
        height = px;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_width(float px) &&
    {
        width = px;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_menu_width(float px) &&
    {
        menu_width = px;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_disabled(bool on) &&
    {
        disabled = on;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_searchable(bool on) &&
    {
        searchable = on;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_anchor(gui::Corner corner) &&
    {
        anchor = corner;
        return std::move(*this);
    }
    DropdownSelectConfig&& with_on_change(std::function<void(typename I::Value, gui::Window&, gui::App&)> f) &&
    {
        on_change
            = std::make_shared<const std::function<void(typename I::Value, gui::Window&, gui::App&)>>(std::move(f));
        return std::move(*this);
    }
};

// The list's delegate: every option, the clones that match the query, and the
// highlighted row (an index into `filtered`; one outside it counts as none).
template<typename I> class DropdownSelectListDelegate final : public kit::ListDelegate {
public:
    DropdownSelectListDelegate(std::vector<I> options, ChangeHandler<I> on_change)
        : options_(std::move(options))
        , on_change_(std::move(on_change))
    {
        apply_search_query_with_preferred_selection("", std::nullopt);
    }

    // Replaces the options and the callback and re-applies the query, keeping the
    // highlighted value.
    void set_options(std::vector<I> options, ChangeHandler<I> on_change)
    {
        auto preferred = highlighted_value();
        options_ = std::move(options);
        on_change_ = std::move(on_change);
        apply_search_query_with_preferred_selection(query_, std::move(preferred));
    }

    // Filters the options for the trimmed `query` and highlights `preferred` when it
    // still matches, else the first current item that matches, else nothing.
    void apply_search_query_with_preferred_selection(std::string_view query, std::optional<typename I::Value> preferred)
    {
        query_ = kit::trim_query(query);
        filtered_.clear();
        for (const I& option : options_)
            if (option.matches(query_))
                filtered_.push_back(option);
        selected_index_.reset();
        if (preferred)
            selected_index_ = find_row([&](const I& item) { return item.value() == *preferred; });
        if (!selected_index_)
            selected_index_ = find_row([](const I& item) { return item.is_selected(); });
    }

    // Closes the popover if it is still open.
    void dismiss_popover(gui::Window& window, gui::App& app)
    {
        if (auto popover = popover_.upgrade())
            popover->update(
                app, [&](kit::PopoverState& s, gui::Context<kit::PopoverState>& cx) { s.dismiss(window, cx); });
    }
    void set_popover(gui::WeakEntity<kit::PopoverState> popover) { popover_ = std::move(popover); }

    std::optional<kit::IndexPath> selected_index() const { return selected_index_; }
    const std::vector<I>& options() const { return options_; }
    const std::vector<I>& filtered() const { return filtered_; }
    const std::string& query() const { return query_; }

    // ---- the kit list's delegate ----
    std::size_t items_count(std::size_t, gui::App&) const override { return filtered_.size(); }
    gui::AnyElement render_item(kit::IndexPath index, gui::Window& window, kit::ListContext& cx) override
    {
        if (index.row >= filtered_.size())
            return {};
        const I& item = filtered_[index.row];
        return kit::list_item(gui::ElementId("dropdown-select-item", std::int64_t(index.row)))
            .selected(selected_index_ == index)
            .check_icon("check")
            .confirmed(item.is_selected())
            .rounded(gui::px(kit::Theme::of(cx.app()).radius))
            .child(item.render_item(window, cx.app()));
    }
    gui::AnyElement render_empty(gui::Window&, kit::ListContext& cx) override
    {
        return gui::h_flex()
            .id("dropdown-select-empty")
            .w_full()
            .justify_center()
            .p_y(gui::rems(1.5f))
            .text_size(gui::rems(0.875f))
            .text_color(kit::Theme::of(cx.app()).colors.muted_foreground)
            .child("No options");
    }
    gui::Task<void> perform_search(const std::string& query, gui::Window&, kit::ListContext& cx) override
    {
        apply_search_query_with_preferred_selection(query, highlighted_value());
        cx.notify();
        return gui::ready();
    }
    std::optional<kit::IndexPath> selection_after_search(gui::App&) const override { return selected_index_; }
    void set_selected_index(std::optional<kit::IndexPath> index, gui::Window&, kit::ListContext&) override
    {
        selected_index_ = index;
    }
    void confirm(bool, gui::Window& window, kit::ListContext& cx) override
    {
        dismiss_popover(window, cx.app());
        auto value = highlighted_value();
        if (value && on_change_)
            (*on_change_)(std::move(*value), window, cx.app());
    }
    void cancel(gui::Window& window, kit::ListContext& cx) override { dismiss_popover(window, cx.app()); }

private:
    template<typename F> std::optional<kit::IndexPath> find_row(F&& test) const
    {
        for (std::size_t row = 0; row < filtered_.size(); ++row)
            if (test(filtered_[row]))
                return kit::IndexPath { 0, row };
        return std::nullopt;
    }
    std::optional<typename I::Value> highlighted_value() const
    {
        if (selected_index_ && selected_index_->row < filtered_.size())
            return filtered_[selected_index_->row].value();
        return std::nullopt;
    }

    std::optional<kit::IndexPath> selected_index_;
    std::vector<I> options_;
    std::vector<I> filtered_;
    std::string query_;
    ChangeHandler<I> on_change_;
    gui::WeakEntity<kit::PopoverState> popover_;
};

// What a dropdown keeps between renders: its list, created on the first enabled render.
template<typename I> struct DropdownSelectRuntime {
    std::optional<gui::Entity<kit::ListState>> list_state;
};

namespace detail {
// The trigger's inner row: the optional caption above the value (or the placeholder),
// and the chevron.
gui::AnyElement trigger_content(
    std::optional<std::string> label, std::optional<gui::AnyElement> value, std::string placeholder, gui::App& app);
// The popover's frame around the list.
gui::AnyElement menu_frame(gui::AnyElement list, float menu_width, gui::App& app);
} // namespace detail

template<typename I> class DropdownSelect {
    static_assert(DropdownSelectItem<I>);

public:
    explicit DropdownSelect(DropdownSelectConfig<I> config)
        : config_(std::move(config))
    {
    }
    gui::AnyElement into_element() &&
    {
        return kit::BuildAtLayout(
            [config = std::make_shared<DropdownSelectConfig<I>>(std::move(config_))](
                gui::Window& window, gui::App& app) { return render(std::move(*config), window, app); });
    }

private:
    static gui::AnyElement render(DropdownSelectConfig<I> config, gui::Window& window, gui::App& app);

    DropdownSelectConfig<I> config_;
};

template<typename I>
gui::AnyElement DropdownSelect<I>::render(DropdownSelectConfig<I> config, gui::Window& window, gui::App& app)
{
    using Delegate = DropdownSelectListDelegate<I>;
    auto runtime = window.use_keyed_state<DropdownSelectRuntime<I>>(
        "dropdown-select-runtime:" + config.id, [](auto&) { return DropdownSelectRuntime<I> {}; });

    std::optional<gui::AnyElement> current;
    for (const I& option : config.options) {
        if (!option.is_selected())
            continue;
        if constexpr (requires { option.render_selected(window, app); })
            current = option.render_selected(window, app);
        else
            current = option.render_item(window, app);
        break;
    }
    auto trigger = kit::button(config.id)
                       .ghost()
                       .full_width()
                       .height(config.height ? gui::px(*config.height) : gui::relative(1))
                       .bordered(false)
                       .rounded(false)
                       .disabled(config.disabled)
                       .child(detail::trigger_content(config.label, std::move(current), config.placeholder, app));
    // In a row too narrow for it the box gives up width rather than pushing its
    // neighbours out; the selected item's own ellipsis shows what is cut.
    auto frame = gui::div().w(gui::px(config.width)).min_w(gui::px(0)).h_full();
    if (config.disabled)
        return std::move(frame).child(std::move(trigger));

    const bool created = runtime.read(app).list_state.has_value();
    if (!created) {
        auto list = kit::ListState::create(window, app, Delegate(config.options, config.on_change));
        runtime.update(app, [&](DropdownSelectRuntime<I>& r, auto&) { r.list_state = list; });
    }
    gui::Entity<kit::ListState> list = *runtime.read(app).list_state;
    // The list renders later in this frame, inside the popover, so it needs no notify.
    list.update(app, [&](kit::ListState& s, kit::ListContext& cx) {
        s.set_searchable(config.searchable);
        auto& delegate = s.delegate<Delegate>();
        delegate.set_options(config.options, config.on_change);
        s.set_selected_index(delegate.selected_index(), window, cx);
    });
    const kit::ListState& state = list.read(app);
    gui::FocusHandle focus = config.searchable ? state.query_input().read(app).focus_handle() : state.focus_handle();

    auto popover
        = kit::popover("dropdown-select-popover:" + config.id)
              .anchor(config.anchor)
              .appearance(false)
              .track_focus(focus)
              .w_full()
              .h_full()
              .trigger(std::move(trigger))
              .content([list, menu_width = config.menu_width, search_placeholder = config.search_placeholder](
                           kit::PopoverState&, gui::Window& window, gui::Context<kit::PopoverState>& cx) {
                  gui::App& app = cx.app();
                  list.update(app, [&](kit::ListState& s, kit::ListContext&) {
                      s.delegate<Delegate>().set_popover(cx.weak_entity());
                  });
                  list.read(app).focus(window, app);
                  return detail::menu_frame(
                      kit::list(list).search_placeholder(search_placeholder).max_h(gui::px(320)), menu_width, app);
              });
    return std::move(frame).child(std::move(popover));
}

// The application's four dropdowns, configured; the pages add their options and
// callback. The repository page's placeholder is the name of the branch shown.
template<typename I> DropdownSelectConfig<I> git_header_repo_select()
{
    return DropdownSelectConfig<I>("git-header-repo-select")
        .with_label("Repository")
        .with_placeholder("Select repository...")
        .with_search_placeholder("Search repositories...")
        .with_width(350)
        .with_menu_width(350)
        .with_height(44);
}
template<typename I> DropdownSelectConfig<I> git_header_branch_select()
{
    return DropdownSelectConfig<I>("git-header-branch-select")
        .with_label("Branch")
        .with_placeholder("Select branch...")
        .with_search_placeholder("Search branches...")
        .with_width(350)
        .with_menu_width(350)
        .with_height(44);
}
template<typename I> DropdownSelectConfig<I> github_repo_branch_select(std::optional<std::string> shown_branch)
{
    return DropdownSelectConfig<I>("github-repo-branch-select")
        .with_placeholder(shown_branch.value_or("Select branch..."))
        .with_search_placeholder("Search branches...")
        .with_width(220)
        .with_menu_width(320)
        .with_height(39);
}
template<typename I> DropdownSelectConfig<I> github_pr_commit_select()
{
    return DropdownSelectConfig<I>("github-pr-commit-select")
        .with_placeholder("All changes")
        .with_search_placeholder("Search commits...")
        .with_width(260)
        .with_menu_width(320)
        .with_height(39);
}

} // namespace ui::dropdown_select
