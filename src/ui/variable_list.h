#pragma once

// A keyboard-driven list whose rows have different heights and are built only while
// visible. A page keeps one `VariableListState<D>` per list around its delegate `D` (a
// plain value holding the rows and drawing them; no virtual dispatch) and shows it with
// the element `VariableList<D>`. Row heights are never measured: the delegate answers
// them from its data, once per row whenever the state renders after a change (a frame
// that only scrolls keeps them), so a height may change between two renders without any
// invalidation beyond the notification that comes with the change.
//
// Around the delegate the state adds a wrapping selection (up on the first row selects
// the last, down on the last the first), confirm and cancel with events to the page, an
// optional query input whose search may finish later (a newer query replaces a running
// search, whose result is then never applied), scrolling with a scrollbar, and loading
// and empty views. While the delegate is loading, the list handles none of its keys, so
// they reach outer handlers. Keys are bound in context "VariableList" by `init`; they
// also act while the keyboard is in the query input, Enter included. Those that scroll
// are bound in context "ScrollColumn" by the kit.
//
// UI thread only.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "gui/action.h"
#include "gui/div.h"
#include "gui/reused_part.h"
#include "gui/reused_value.h"
#include "gui/task.h"
#include "gui/virtual_list.h"
#include "gui/window.h"
#include "kit/control_size.h"
#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/scroll_column.h"
#include "kit/scrollbar.h"
#include "kit/spinner.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "ui/text_match.h"

namespace ui::variable_list {

// ---- actions ----

struct VariableListCancel : gui::ActionBase<VariableListCancel> {
    static constexpr std::string_view kName = "ui_variable_list::VariableListCancel";
};
struct VariableListConfirm : gui::ActionBase<VariableListConfirm> {
    static constexpr std::string_view kName = "ui_variable_list::VariableListConfirm";
    VariableListConfirm() = default;
    explicit VariableListConfirm(bool secondary)
        : secondary(secondary)
    {
    }
    bool secondary = false;
    bool operator==(const VariableListConfirm&) const = default;
    // Key bindings carry the flag; JSON never does.
    static Result<std::unique_ptr<gui::Action>> build_from_json(const nlohmann::json& data);
};
struct VariableListSelectUp : gui::ActionBase<VariableListSelectUp> {
    static constexpr std::string_view kName = "ui_variable_list::VariableListSelectUp";
};
struct VariableListSelectDown : gui::ActionBase<VariableListSelectDown> {
    static constexpr std::string_view kName = "ui_variable_list::VariableListSelectDown";
};

// Registers the four actions and binds escape, enter, secondary-enter, up and down in
// key context "VariableList". Called once at start-up (through `ui::init`).
void init(gui::App& app);

// ---- options and events ----

struct VariableListOptions {
    std::optional<std::string> placeholder; // of the query input, while it is shown
    std::array<std::optional<gui::Length>, 4> padding; // top, right, bottom, left; unset = 0 px
    kit::ControlSize size = kit::ControlSize::Medium; // of the query input
    std::optional<gui::Length> max_height; // the list then takes its height from its rows
    bool show_scrollbar = true;
};

struct VariableListEvent {
    struct Select {
        std::size_t index;
        bool operator==(const Select&) const = default;
    };
    struct Confirm {
        std::size_t index;
        bool operator==(const Confirm&) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    std::variant<Select, Confirm, Cancel> value;
    bool operator==(const VariableListEvent&) const = default;
};

template<typename D> class VariableListState;
template<typename D> using VariableListContext = gui::Context<VariableListState<D>>;

// What the list asks of its delegate, called directly on the UI thread. An index at or
// past the end has height 0 and no row. Optional members: `render_loading` (a centred
// spinner by default) and `confirm` (nothing by default).
template<typename D>
concept VariableListDelegate = requires(D& d, const D& cd, std::size_t i, bool flag, gui::Window& window,
    VariableListContext<D>& cx, const std::string& query, std::optional<std::size_t> selected)
{
    {
        cd.items_count()
        } -> std::convertible_to<std::size_t>;
    {
        cd.item_height(i)
        } -> std::convertible_to<float>;
    {
        d.render_item(i, window, cx)
        } -> std::same_as<std::optional<kit::ListItem>>;
    {
        d.render_empty(window, cx)
        } -> std::convertible_to<gui::AnyElement>;
    {
        cd.is_loading()
        } -> std::convertible_to<bool>;
    {
        d.perform_search(query, window, cx)
        } -> std::same_as<gui::Task<void>>;
    d.set_selected_index(selected);
};

template<typename D> class VariableListState {
public:
    using Context = VariableListContext<D>;

    // Creates the state in `window` around `delegate`, with its query input (placeholder
    // "Search"), focus and scroll handles; nothing selected.
    static gui::Entity<VariableListState> create(D delegate, gui::Window& window, gui::App& app);

    const D& delegate() const { return delegate_; }
    // Pages that change rows or the loading flag notify the state afterwards.
    D& delegate_mut() { return delegate_; }

    std::optional<std::size_t> selected_index() const { return selected_; }
    const std::optional<std::string>& last_query() const { return last_query_; }
    const VariableListOptions& options() const { return options_; }
    const gui::Entity<kit::InputState>& query_input() const { return query_input_; }
    const gui::ListScrollHandle& scroll_handle() const { return scroll_; }
    const gui::FocusHandle& focus_handle() const { return focus_; }

    bool searchable() const { return searchable_; }
    bool selectable() const { return selectable_; }
    bool reset_on_cancel() const { return reset_on_cancel_; }
    void set_searchable(bool on) { searchable_ = on; }
    void set_selectable(bool on) { selectable_ = on; }
    void set_reset_on_cancel(bool on) { reset_on_cancel_ = on; }
    // The element pushes its options at every render, without a notification.
    void set_options(VariableListOptions options) { options_ = std::move(options); }

    // Gives the list the keyboard: its query input when searchable, else the list.
    void focus(gui::Window& window, gui::App& app) const;

    gui::AnyElement render(gui::Window& window, Context& cx);
    gui::AnyElement render_list_item(std::size_t index, gui::Window& window, Context& cx);

    // Selects the row `index` (none: no row) without confirming it; for pages that
    // replace the rows and keep a row selected.
    void select_index(std::optional<std::size_t> index, Context& cx) { select(index, cx); }
    // What the keys and a click on a row do; also callable by pages.
    void select_down(Context& cx);
    void select_up(Context& cx);
    void confirm(bool secondary, gui::Window& window, Context& cx);
    void cancel(Context& cx);
    void click(std::size_t index, bool secondary, gui::Window& window, Context& cx);
    // A change of the query input's text.
    void on_query_changed(gui::Window& window, Context& cx);

private:
    explicit VariableListState(D delegate, gui::Entity<kit::InputState> input)
        : delegate_(std::move(delegate))
        , query_input_(std::move(input))
    {
    }
    void select(std::optional<std::size_t> index, Context& cx);
    void clamp_selection(Context& cx);
    void step_selection(std::size_t next, Context& cx);
    void confirm_row(std::size_t index, bool secondary, gui::Window& window, Context& cx);
    gui::AnyElement render_loading(gui::Window& window, Context& cx);
    gui::AnyElement render_query_header(gui::App& app) const;
    gui::AnyElement render_rows(gui::Window& window, Context& cx);
    void set_input_loading(bool loading, gui::App& app) const;

    D delegate_;
    std::optional<std::size_t> selected_;
    VariableListOptions options_;
    std::optional<std::string> last_query_;
    gui::Task<void> search_task_;
    gui::FocusHandle focus_;
    std::optional<std::pair<std::size_t, gui::ScrollStrategy>> pending_scroll_;
    gui::Entity<kit::InputState> query_input_;
    gui::ListScrollHandle scroll_;
    gui::Subscription query_subscription_;
    gui::Subscription enter_subscription_;
    gui::WindowId window_ = 0;
    bool reset_on_cancel_ = true;
    bool searchable_ = false;
    bool selectable_ = true;
};

// The element a page builds at each render. Padding and maximum height given through the
// style go into the options (the scrolling content's padding and the list area's bound)
// instead of the element's own box.
template<typename D> class VariableList : public gui::Styled<VariableList<D>> {
public:
    explicit VariableList(gui::Entity<VariableListState<D>> state)
        : state_(std::move(state))
    {
    }
    gui::Style& style() { return style_; }
    VariableList&& placeholder(std::string text)
    {
        options_.placeholder = std::move(text);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Entity<VariableListState<D>> state_;
    VariableListOptions options_;
    gui::Style style_;
};

template<typename D> VariableList<D> variable_list(gui::Entity<VariableListState<D>> state)
{
    return VariableList<D>(std::move(state));
}

// ---- implementation ----

namespace detail {
// A spinner centred in the list area.
gui::AnyElement default_loading(gui::App& app);
// The padding edge as given, 0 px when unset.
inline gui::Length edge(const std::optional<gui::Length>& length)
{
    return length.value_or(gui::px(0));
}
} // namespace detail

template<typename D>
gui::Entity<VariableListState<D>> VariableListState<D>::create(D delegate, gui::Window& window, gui::App& app)
{
    static_assert(VariableListDelegate<D>);
    auto input = kit::InputState::create(window, app);
    input.update(app, [](kit::InputState& s, gui::Context<kit::InputState>& icx) { s.set_placeholder("Search", icx); });
    return app.new_entity<VariableListState>([&](Context& cx) {
        VariableListState state(std::move(delegate), input);
        state.window_ = window.id();
        state.focus_ = cx.focus_handle();
        state.query_subscription_ = cx.subscribe(input,
            [](VariableListState& s, const gui::Entity<kit::InputState>&, const kit::InputChanged&, Context& cx) {
                if (gui::Window* w = cx.app().window(s.window_))
                    s.on_query_changed(*w, cx);
            });
        // The input takes Enter itself; its event confirms as the list's own key does,
        // so filtering then Enter opens the row.
        state.enter_subscription_ = cx.subscribe(input,
            [](VariableListState& s, const gui::Entity<kit::InputState>&, const kit::InputPressEnter& e, Context& cx) {
                gui::Window* w = cx.app().window(s.window_);
                if (w && !s.delegate_.is_loading())
                    s.confirm(e.secondary, *w, cx);
            });
        return state;
    });
}

template<typename D> void VariableListState<D>::focus(gui::Window& window, gui::App& app) const
{
    if (searchable_)
        query_input_.read(app).focus(window);
    else
        focus_.focus(window);
}

template<typename D> void VariableListState<D>::select(std::optional<std::size_t> index, Context& cx)
{
    selected_ = index;
    delegate_.set_selected_index(index);
    cx.notify();
}

template<typename D> void VariableListState<D>::clamp_selection(Context& cx)
{
    if (!selected_)
        return;
    std::size_t count = delegate_.items_count();
    if (count == 0) {
        if (selectable_)
            select(std::nullopt, cx);
        return;
    }
    std::size_t target = std::min(*selected_, count - 1);
    if (target != *selected_ && selectable_)
        select(target, cx);
}

template<typename D> void VariableListState<D>::step_selection(std::size_t next, Context& cx)
{
    if (selectable_) {
        select(next, cx);
        pending_scroll_ = std::pair { next, gui::ScrollStrategy::Top };
        cx.notify();
    }
    cx.emit(VariableListEvent { VariableListEvent::Select { next } });
    cx.notify();
}

template<typename D> void VariableListState<D>::select_down(Context& cx)
{
    std::size_t count = delegate_.items_count();
    if (count == 0)
        return;
    step_selection(selected_ && *selected_ + 1 < count ? *selected_ + 1 : 0, cx);
}

template<typename D> void VariableListState<D>::select_up(Context& cx)
{
    std::size_t count = delegate_.items_count();
    if (count == 0)
        return;
    step_selection(selected_ && *selected_ > 0 && *selected_ < count ? *selected_ - 1 : count - 1, cx);
}

template<typename D> void VariableListState<D>::confirm(bool secondary, gui::Window& window, Context& cx)
{
    if (delegate_.items_count() == 0 || !selected_)
        return;
    confirm_row(*selected_, secondary, window, cx);
}

template<typename D>
void VariableListState<D>::confirm_row(std::size_t index, bool secondary, gui::Window& window, Context& cx)
{
    delegate_.set_selected_index(index);
    cx.notify();
    if constexpr (requires { delegate_.confirm(secondary, window, cx); })
        delegate_.confirm(secondary, window, cx);
    cx.emit(VariableListEvent { VariableListEvent::Confirm { index } });
    cx.notify();
}

template<typename D> void VariableListState<D>::cancel(Context& cx)
{
    if (reset_on_cancel_ && selectable_)
        select(std::nullopt, cx);
    cx.emit(VariableListEvent { VariableListEvent::Cancel {} });
    cx.notify();
}

template<typename D>
void VariableListState<D>::click(std::size_t index, bool secondary, gui::Window& window, Context& cx)
{
    selected_ = index;
    if (delegate_.items_count() > 0)
        confirm_row(index, secondary, window, cx);
}

template<typename D> void VariableListState<D>::set_input_loading(bool loading, gui::App& app) const
{
    query_input_.update(
        app, [&](kit::InputState& s, gui::Context<kit::InputState>& icx) { s.set_loading(loading, icx); });
}

template<typename D> void VariableListState<D>::on_query_changed(gui::Window& window, Context& cx)
{
    gui::App& app = cx.app();
    std::string query(trim_unicode(query_input_.read(app).value()));
    if (last_query_ == query)
        return;
    set_input_loading(true, app);
    gui::Task<void> search = delegate_.perform_search(query, window, cx);
    if (selectable_) {
        std::optional<std::size_t> first;
        if (delegate_.items_count() > 0)
            first = 0;
        select(first, cx);
    }
    // Replacing the task cancels the search before it: its result is never applied.
    search_task_ = std::move(search).then(cx.weak_entity(), [query](VariableListState& s, Context& cx) {
        gui::App& app = cx.app();
        if (!app.window(s.window_))
            return;
        s.scroll_.scroll_to_item(0, gui::ScrollStrategy::Top);
        s.last_query_ = query;
        s.clamp_selection(cx);
        s.set_input_loading(false, app);
        cx.notify();
    });
}

template<typename D> gui::AnyElement VariableListState<D>::render_loading(gui::Window& window, Context& cx)
{
    if constexpr (requires { delegate_.render_loading(window, cx); })
        return delegate_.render_loading(window, cx);
    else
        return detail::default_loading(cx.app());
}

template<typename D> gui::AnyElement VariableListState<D>::render_query_header(gui::App& app) const
{
    const auto& colors = kit::Theme::of(app).colors;
    return gui::h_flex()
        .flex_none()
        .p_x(gui::rems(options_.size == kit::ControlSize::Small ? 0.375f : 0.5f))
        .border_b()
        .border_color(colors.border)
        .child(kit::text_input(query_input_)
                   .id("variable-list-query")
                   .size(options_.size)
                   .appearance(false)
                   .cleanable()
                   .w(gui::relative(1))
                   .prefix(kit::icon("search").color(colors.muted_foreground)));
}

template<typename D> gui::AnyElement VariableListState<D>::render(gui::Window& window, Context& cx)
{
    gui::App& app = cx.app();
    clamp_selection(cx);
    if (pending_scroll_) {
        scroll_.scroll_to_item(pending_scroll_->first, pending_scroll_->second);
        pending_scroll_.reset();
    }
    if (searchable_ && options_.placeholder && query_input_.read(app).placeholder() != *options_.placeholder)
        query_input_.update(app, [&](kit::InputState& s, gui::Context<kit::InputState>& icx) {
            s.set_placeholder(*options_.placeholder, icx);
        });

    // A scroll column too: Home, End, Page Up and Page Down scroll the rows, and a press
    // in the list gives it the keyboard.
    auto root = gui::v_flex()
                    .id("variable-list-state")
                    .key_context("VariableList ScrollColumn")
                    .track_focus(focus_)
                    .focus_on_press(focus_)
                    .size_full()
                    .relative_position()
                    .overflow_hidden();
    if (searchable_)
        root.child(render_query_header(app));
    if (delegate_.is_loading())
        return std::move(root).child(render_loading(window, cx));

    auto weak = cx.weak_entity();
    root.on_action<VariableListSelectDown>([weak](const VariableListSelectDown&, gui::Window&, gui::App& app) {
        (void)weak.update(app, [](VariableListState& s, Context& cx) { s.select_down(cx); });
    });
    root.on_action<VariableListSelectUp>([weak](const VariableListSelectUp&, gui::Window&, gui::App& app) {
        (void)weak.update(app, [](VariableListState& s, Context& cx) { s.select_up(cx); });
    });
    root.on_action<VariableListConfirm>([weak](const VariableListConfirm& a, gui::Window& w, gui::App& app) {
        (void)weak.update(app, [&](VariableListState& s, Context& cx) { s.confirm(a.secondary, w, cx); });
    });
    root.on_action<VariableListCancel>([weak](const VariableListCancel&, gui::Window&, gui::App& app) {
        (void)weak.update(app, [](VariableListState& s, Context& cx) { s.cancel(cx); });
        app.propagate(); // a dialog or page reacts to the same Escape
    });
    kit::handle_scroll_keys(root, scroll_);
    return std::move(root).child(render_rows(window, cx));
}

template<typename D> gui::AnyElement VariableListState<D>::render_rows(gui::Window& window, Context& cx)
{
    auto area = gui::v_flex().flex_grow().relative_position().size_full().overflow_hidden();
    if (options_.max_height)
        area.max_h(*options_.max_height);
    const std::size_t count = delegate_.items_count();
    if (count == 0)
        return std::move(area).child(delegate_.render_empty(window, cx));

    // Asked again when the state (or anything its view read) changed, not for a scroll.
    auto heights = gui::reused_value<gui::RowHeights>(window, "variable-list-heights-" + std::to_string(count), [&] {
        std::vector<float> each(count);
        for (std::size_t i = 0; i < count; ++i)
            each[i] = delegate_.item_height(i);
        return gui::RowHeights(std::move(each));
    });
    auto weak = cx.weak_entity();
    // Each row is reused on its own: a scroll moves the rows that stay in view.
    auto rows = gui::variable_list("variable-list-virtual-list", std::move(heights),
        [weak](std::size_t start, std::size_t end, gui::Window&, gui::App&) {
            std::vector<gui::AnyElement> built;
            built.reserve(end - start);
            for (std::size_t i = start; i < end; ++i)
                built.push_back(gui::reused_part("item-" + std::to_string(i), [weak, i](gui::Window& w, gui::App& app) {
                    gui::AnyElement out;
                    (void)weak.update(
                        app, [&](VariableListState& s, Context& cx) { out = s.render_list_item(i, w, cx); });
                    return out ? std::move(out) : gui::empty();
                }));
            return built;
        })
                    .w_full()
                    .pt(detail::edge(options_.padding[0]))
                    .pr(detail::edge(options_.padding[1]))
                    .pb(detail::edge(options_.padding[2]))
                    .pl(detail::edge(options_.padding[3]))
                    .track_scroll(scroll_);
    if (options_.max_height)
        rows.max_h(*options_.max_height);
    else
        rows.h_full();
    area.child(std::move(rows));
    if (options_.show_scrollbar)
        area.child(kit::vertical_scrollbar("variable-list-scrollbar", scroll_));
    return area;
}

template<typename D>
gui::AnyElement VariableListState<D>::render_list_item(std::size_t index, gui::Window& window, Context& cx)
{
    auto wrapper = gui::div()
                       .id(gui::ElementId("variable-list-item", std::int64_t(index)))
                       .w_full()
                       .relative_position()
                       .overflow_hidden();
    if (std::optional<kit::ListItem> row = delegate_.render_item(index, window, cx))
        wrapper.child(std::move(*row).selected(selected_ == index));
    if (selectable_) {
        auto weak = cx.weak_entity();
        wrapper.on_click([weak, index](const gui::ClickEvent& e, gui::Window& w, gui::App& app) {
            bool secondary = e.modifiers().secondary();
            (void)weak.update(app, [&](VariableListState& s, Context& cx) { s.click(index, secondary, w, cx); });
        });
    }
    return wrapper;
}

template<typename D> gui::AnyElement VariableList<D>::into_element() &&
{
    gui::App& app = gui::App::current();
    // A padding edge of 0 px is the style's default, so it counts as not given.
    auto take_padding = [](gui::Length& length) -> std::optional<gui::Length> {
        gui::Length given = std::exchange(length, gui::px(0));
        if (given.unit == gui::Length::Unit::Auto || given == gui::px(0))
            return std::nullopt;
        return given;
    };
    options_.padding = { take_padding(style_.padding.top), take_padding(style_.padding.right),
        take_padding(style_.padding.bottom), take_padding(style_.padding.left) };
    options_.max_height = std::nullopt;
    if (style_.max_height.unit != gui::Length::Unit::Auto)
        options_.max_height = std::exchange(style_.max_height, gui::Length {});
    state_.update(app, [&](VariableListState<D>& s, VariableListContext<D>&) { s.set_options(options_); });
    if (style_.width.unit == gui::Length::Unit::Auto)
        style_.width = gui::relative(1);
    if (style_.height.unit == gui::Length::Unit::Auto)
        style_.height = gui::relative(1);
    auto outer = gui::div();
    outer.style() = style_;
    outer.id("variable-list");
    return std::move(outer).child(gui::view(state_));
}

} // namespace ui::variable_list
