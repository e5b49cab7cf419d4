/*
 * Runs a list with an optional search input: a delegate supplies the rows and does the searching,
 * while the state holds the selection, the query and the scroll position. Keys and clicks reach
 * the state through weak handles, change the selection, tell the delegate and emit an event. A
 * changed query starts a search and selects a row at once, then checks that selection when the
 * search finishes. Rendering measures one item and one header, flattens the sections into a single
 * run of rows and builds just the range the variable list asks for.
 */
#include "kit/list.h"

#include <algorithm>

#include "gui/reused_part.h"
#include "gui/reused_value.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/focus_ring.h"
#include "kit/icon.h"
#include "kit/scrollbar.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"

namespace kit {
namespace {

// Lays the element out by itself, with neither width nor height given, and returns the height it
// takes; an empty element counts as 0. The element is used up, so the caller renders another one
// for display.
float measure_height(gui::AnyElement element, gui::Window& window, gui::App& app)
{
    if (!element)
        return 0;
    gui::LayoutId id = element.request_layout(window, app);
    return window.layout_engine().measure(id, std::nullopt, std::nullopt).height;
}

// Registers f for the action A on the root. The handler holds the state weakly, so it does not
// keep it alive, and the result of update is dropped because an action for a state that is gone
// has nothing left to do.
template<typename A, typename F> void on_list_action(gui::Div& root, const gui::WeakEntity<ListState>& weak, F f)
{
    root.on_action<A>([weak, f](const A& action, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](ListState& s, ListContext& cx) { f(s, action, window, cx); });
    });
}

} // namespace

std::string trim_query(std::string_view text)
{
    return std::string(platform::unicode::trim_white_space(text));
}

// ---- delegate defaults and helpers ----

gui::AnyElement ListDelegate::render_empty(gui::Window&, ListContext& cx)
{
    const auto& c = Theme::of(cx.app()).colors;
    return gui::h_flex()
        .w_full()
        .justify_center()
        .p_y(gui::rems(1.5f))
        .text_size(gui::rems(0.875f))
        .text_color(c.muted_foreground)
        .child("No results");
}

gui::AnyElement ListDelegate::render_loading(gui::Window&, ListContext& cx)
{
    const auto& c = Theme::of(cx.app()).colors;
    return gui::h_flex()
        .id("list-loading")
        .size_full()
        .justify_center()
        .p_y(gui::rems(1.5f))
        .child(spinner().small().color(c.muted_foreground));
}

// The default takes the first row there is at the time of the call. A search that fills its rows
// later gets a second call when it finishes, if the selection no longer fits.
std::optional<IndexPath> ListDelegate::selection_after_search(gui::App& app) const
{
    return first_index(app);
}

// Headers are not counted, so a list that has headers but no items renders as empty.
std::size_t ListDelegate::total_items(gui::App& app) const
{
    std::size_t total = 0;
    for (std::size_t s = 0, n = sections_count(app); s < n; ++s)
        total += items_count(s, app);
    return total;
}

// Passes over sections without rows: with counts of 0 and 3 the result is section 1, row 0.
std::optional<IndexPath> ListDelegate::first_index(gui::App& app) const
{
    for (std::size_t s = 0, n = sections_count(app); s < n; ++s)
        if (items_count(s, app) > 0)
            return IndexPath { s, 0 };
    return std::nullopt;
}

std::optional<IndexPath> ListDelegate::last_index(gui::App& app) const
{
    // The test runs before the decrement, so section 0 is still visited and a list without
    // sections ends the loop without wrapping the unsigned counter.
    for (std::size_t s = sections_count(app); s-- > 0;)
        if (std::size_t rows = items_count(s, app); rows > 0)
            return IndexPath { s, rows - 1 };
    return std::nullopt;
}

bool ListDelegate::contains(IndexPath index, gui::App& app) const
{
    // The section is tested first, so the delegate is not asked for the rows of a section that
    // does not exist.
    return index.section < sections_count(app) && index.row < items_count(index.section, app);
}

// Steps forward across sections and wraps at the end. With sections of 2, 0 and 3 rows, {0, 1}
// leads to {2, 0}, and {2, 2} leads back to {0, 0}. An index that is missing or no longer exists
// starts from the first row; the result is empty only when there are no rows.
std::optional<IndexPath> ListDelegate::next_index(std::optional<IndexPath> index, gui::App& app) const
{
    if (!index || !contains(*index, app))
        return first_index(app);
    std::size_t row = index->row + 1;
    // Only the starting section is entered partway down; the step sets row to 0, so later sections
    // are tried from their top.
    for (std::size_t s = index->section, n = sections_count(app); s < n; ++s, row = 0)
        if (row < items_count(s, app))
            return IndexPath { s, row };
    return first_index(app);
}

// The mirror of next_index: with sections of 2, 0 and 3 rows, {2, 0} leads to {0, 1}, and {0, 0}
// wraps to {2, 2}.
std::optional<IndexPath> ListDelegate::prev_index(std::optional<IndexPath> index, gui::App& app) const
{
    if (!index || !contains(*index, app))
        return last_index(app);
    if (index->row > 0)
        return IndexPath { index->section, index->row - 1 };
    for (std::size_t s = index->section; s-- > 0;)
        if (std::size_t rows = items_count(s, app); rows > 0)
            return IndexPath { s, rows - 1 };
    return last_index(app);
}

// ---- state ----

gui::Entity<ListState> ListState::create(gui::Window& window, gui::App& app, std::unique_ptr<ListDelegate> delegate)
{
    // The input comes first because the state takes it in its constructor and both subscriptions
    // below listen to it.
    auto input = InputState::create(window, app);
    input.update(app, [](InputState& s, gui::Context<InputState>& cx) { s.set_placeholder("Search...", cx); });
    return app.new_entity<ListState>([&](ListContext& cx) {
        ListState s(input);
        s.delegate_ = std::move(delegate);
        // The id is kept because the subscription callbacks are given no window. They look it up
        // by this id and do nothing when it is not found.
        s.window_ = window.id();
        s.focus_ = cx.focus_handle();
        s.subscriptions_.push_back(
            cx.subscribe(input, [](ListState& s, const gui::Entity<InputState>&, const InputChanged&, ListContext& cx) {
                if (gui::Window* w = cx.app().window(s.window_))
                    s.on_query_changed(*w, cx);
            }));
        // Enter is pressed in the search input while a searchable list has the keyboard, so it is
        // passed on here to confirm the selected row.
        s.subscriptions_.push_back(cx.subscribe(
            input, [](ListState& s, const gui::Entity<InputState>&, const InputPressEnter& e, ListContext& cx) {
                if (gui::Window* w = cx.app().window(s.window_))
                    s.confirm(e.secondary, *w, cx);
            }));
        return s;
    });
}

// Follows render, which makes the root a tab stop only when there is no search input to take the
// keys.
void ListState::focus(gui::Window& window, gui::App& app) const
{
    if (searchable_)
        query_input_.read(app).focus(window);
    else
        focus_.focus(window);
}

// Stores a selection, tells the delegate and asks for a render. The scroll is only noted here,
// since the row's position is known once render_rows has its flat rows. No event is emitted, so a
// selection made by the owner or after a search does not look like the user's choice.
void ListState::apply_selection(std::optional<IndexPath> index, gui::Window& window, ListContext& cx, Reveal reveal)
{
    selected_ = index;
    delegate_->set_selected_index(index, window, cx);
    if (index && reveal == Reveal::Yes)
        pending_scroll_ = *index;
    cx.notify();
}

void ListState::set_selected_index(std::optional<IndexPath> index, gui::Window& window, ListContext& cx, Reveal reveal)
{
    // Owners may set the selection on every render; only a change re-renders.
    if (index != selected_)
        apply_selection(index, window, cx, reveal);
}

// The path for keys and clicks, which does nothing while loading or when there is no row to go to.
// It does not compare with the current selection: in a list of one row, moving down wraps to the
// same row and emits ListSelect again.
void ListState::select_by_user(std::optional<IndexPath> index, gui::Window& window, ListContext& cx)
{
    if (!index || delegate_->loading(cx.app()))
        return;
    apply_selection(index, window, cx);
    cx.emit(ListSelect { *index });
}

void ListState::select_next(gui::Window& window, ListContext& cx)
{
    select_by_user(delegate_->next_index(selected_, cx.app()), window, cx);
}
void ListState::select_prev(gui::Window& window, ListContext& cx)
{
    select_by_user(delegate_->prev_index(selected_, cx.app()), window, cx);
}
void ListState::select_first(gui::Window& window, ListContext& cx)
{
    select_by_user(delegate_->first_index(cx.app()), window, cx);
}
void ListState::select_last(gui::Window& window, ListContext& cx)
{
    select_by_user(delegate_->last_index(cx.app()), window, cx);
}

// Needs a selection that still exists, as the rows may have changed since it was made. The
// delegate is passed no index and has to go by the last one it got through set_selected_index.
void ListState::confirm(bool secondary, gui::Window& window, ListContext& cx)
{
    if (delegate_->loading(cx.app()) || !selected_ || !delegate_->contains(*selected_, cx.app()))
        return;
    // Copied before the delegate runs, so the event names the confirmed row even if the delegate's
    // confirm leads to a different selection.
    IndexPath index = *selected_;
    delegate_->confirm(secondary, window, cx);
    cx.emit(ListConfirm { index, secondary });
    cx.notify();
}

// Clears the selection without noting a scroll. The delegate hears of the empty selection first
// and of the cancel after it.
void ListState::cancel(gui::Window& window, ListContext& cx)
{
    if (delegate_->loading(cx.app()))
        return;
    selected_.reset();
    delegate_->set_selected_index(std::nullopt, window, cx);
    delegate_->cancel(window, cx);
    cx.emit(ListCancel {});
    cx.notify();
}

// Selects and then confirms, so one click emits ListSelect followed by ListConfirm. The index is
// checked because it was fixed when the row was built, and the rows may have changed since.
void ListState::click(IndexPath index, bool secondary, gui::Window& window, ListContext& cx)
{
    if (delegate_->loading(cx.app()) || !delegate_->contains(index, cx.app()))
        return;
    select_by_user(index, window, cx);
    confirm(secondary, window, cx);
}

void ListState::on_query_changed(gui::Window& window, ListContext& cx)
{
    gui::App& app = cx.app();
    std::string query = trim_query(query_input_.read(app).value());
    // The comparison is on trimmed text, so a space typed after "abc" starts no new search.
    if (last_query_ == query)
        return;
    last_query_ = query;
    query_input_.update(app, [](InputState& s, gui::Context<InputState>& icx) { s.set_loading(true, icx); });
    // The search starts before the selection is made, so a delegate that filters right away
    // already has its new rows when asked what to select.
    auto task = delegate_->perform_search(query, window, cx);
    apply_selection(delegate_->selection_after_search(app), window, cx);
    // The rows of a search that finishes later replace those the selection was made on.
    search_task_ = std::move(task).then(cx.weak_entity(), [](ListState& s, ListContext& cx) {
        gui::App& app = cx.app();
        s.query_input_.update(app, [](InputState& in, gui::Context<InputState>& icx) { in.set_loading(false, icx); });
        // A selection that still fits is left alone, so a row the user moved to during the search
        // stays selected. The check goes by position, not by what the row now holds.
        if (!s.selected_ || !s.delegate_->contains(*s.selected_, app))
            if (gui::Window* w = app.window(s.window_))
                s.apply_selection(s.delegate_->selection_after_search(app), *w, cx);
        cx.notify();
    });
}

// ---- rendering ----

gui::AnyElement ListState::render(gui::Window& window, ListContext& cx)
{
    gui::App& app = cx.app();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    auto weak = cx.weak_entity();
    const bool loading = delegate_->loading(app);

    auto root = gui::v_flex().key_context("List").track_focus(focus_).flex_grow().flex_shrink().min_h(gui::px(0));
    // A searchable list takes the keyboard in its search input, which lets the arrows through.
    if (!searchable_)
        root.tab_stop().focus_visible(show_ring(inner_focus_ring(theme)));
    if (searchable_) {
        root.child(gui::h_flex()
                       .flex_none()
                       .h(gui::px(control_height(ControlSize::Medium, theme.font_size) + 1))
                       .p_x(gui::rems(0.5f))
                       .border_b()
                       .border_color(c.border)
                       .child(text_input(query_input_)
                                  .id("list-search")
                                  .appearance(false)
                                  .cleanable()
                                  .w(gui::relative(1))
                                  .prefix(icon("search"))));
    }
    // Returns before the actions are registered, so the list handles no keys while loading. The
    // search input was added above and stays in place, so the user can go on typing.
    if (loading)
        return std::move(root).child(delegate_->render_loading(window, cx));

    on_list_action<SelectNext>(
        root, weak, [](ListState& s, const SelectNext&, gui::Window& w, ListContext& cx) { s.select_next(w, cx); });
    on_list_action<SelectPrev>(
        root, weak, [](ListState& s, const SelectPrev&, gui::Window& w, ListContext& cx) { s.select_prev(w, cx); });
    on_list_action<SelectFirst>(
        root, weak, [](ListState& s, const SelectFirst&, gui::Window& w, ListContext& cx) { s.select_first(w, cx); });
    on_list_action<SelectLast>(
        root, weak, [](ListState& s, const SelectLast&, gui::Window& w, ListContext& cx) { s.select_last(w, cx); });
    on_list_action<Confirm>(root, weak,
        [](ListState& s, const Confirm& a, gui::Window& w, ListContext& cx) { s.confirm(a.secondary, w, cx); });
    // Registered directly because on_list_action has no place for the propagate call, which runs
    // here whether or not the state still exists.
    root.on_action<Cancel>([weak](const Cancel&, gui::Window& w, gui::App& app) {
        (void)weak.update(app, [&](ListState& s, ListContext& cx) { s.cancel(w, cx); });
        app.propagate(); // an enclosing dialog or popover closes on the same key
    });

    // The actions are in place by now, so Cancel also works on an empty list.
    if (delegate_->total_items(app) == 0)
        return std::move(root).child(
            gui::v_flex().id("list-empty").flex_grow().child(delegate_->render_empty(window, cx)));
    return std::move(root).child(render_rows(window, cx));
}

// Renders each section's header to learn whether there is one, then a single item and a single
// header for their heights. A height is 0 when there is nothing to measure.
ListState::Measures ListState::measure_rows(gui::Window& window, ListContext& cx)
{
    gui::App& app = cx.app();
    Measures measures;
    std::optional<std::size_t> first_header_section;
    std::optional<IndexPath> first_item;
    for (std::size_t s = 0, n = delegate_->sections_count(app); s < n; ++s) {
        const bool header = bool(delegate_->render_section_header(s, window, cx));
        measures.headers.push_back(header);
        if (header && !first_header_section)
            first_header_section = s;
        if (!first_item && delegate_->items_count(s, app) > 0)
            first_item = IndexPath { s, 0 };
    }
    measures.item_height
        = first_item ? measure_height(delegate_->render_item(*first_item, window, cx), window, app) : 0;
    // The headers rendered in the loop served only to show that they exist, so the first one is
    // rendered again to be measured.
    measures.header_height = first_header_section
        ? measure_height(delegate_->render_section_header(*first_header_section, window, cx), window, app)
        : 0;
    return measures;
}

gui::AnyElement ListState::render_rows(gui::Window& window, ListContext& cx)
{
    gui::App& app = cx.app();
    // Rows are not measured one by one: items share the height of the first item and
    // headers that of the first header. The measures are kept while nothing the list read
    // changed, so a frame that only scrolls builds no row to measure; the rows and their
    // heights are kept while the counts and measures stay the same.
    auto measures = gui::reused_value<Measures>(window, "list-measures", [&] { return measure_rows(window, cx); });
    // The counts are read on every frame, as they decide together with the measures whether the
    // kept rows can still be used.
    std::vector<std::size_t> counts;
    for (std::size_t s = 0, n = delegate_->sections_count(app); s < n; ++s)
        counts.push_back(delegate_->items_count(s, app));
    if (!rows_ || rows_->counts != counts || !(rows_->measures == *measures)) {
        // A change builds a new Rows object instead of editing the old one, which the callback of
        // an earlier frame may still hold. Counts of 2 and 1 with a header on the first section
        // alone give four entries: header 0, rows 0-0 and 0-1, row 1-0. The heights are filled in
        // step, one for each entry.
        auto rows = std::make_shared<Rows>();
        rows->counts = std::move(counts);
        rows->measures = *measures;
        std::vector<float> heights;
        for (std::size_t s = 0; s < rows->counts.size(); ++s) {
            // The size test covers measures taken when there were fewer sections than the counts
            // now show.
            if (s < measures->headers.size() && measures->headers[s]) {
                rows->flat.emplace_back(s, std::nullopt);
                heights.push_back(measures->header_height);
            }
            for (std::size_t r = 0; r < rows->counts[s]; ++r) {
                rows->flat.emplace_back(s, r);
                heights.push_back(measures->item_height);
            }
        }
        rows->heights = std::make_shared<const gui::RowHeights>(std::move(heights));
        rows_ = std::move(rows);
    }
    const std::vector<FlatRow>& flat = rows_->flat;

    if (pending_scroll_) {
        FlatRow key { pending_scroll_->section, pending_scroll_->row };
        // The binary search works because the flat rows are sorted: sections rise, and within a
        // section the header's empty row number compares less than any row.
        auto it = std::lower_bound(flat.begin(), flat.end(), key);
        if (it != flat.end() && *it == key) {
            std::size_t ix = std::size_t(it - flat.begin());
            // The header goes into view with the first row of its section.
            if (pending_scroll_->row == 0 && ix > 0 && !flat[ix - 1].second)
                --ix;
            scroll_.scroll_to_item(ix, gui::ScrollStrategy::Top);
        }
        // Dropped even when the row was not found, so an outdated request cannot move the list in
        // some later frame.
        pending_scroll_.reset();
    }

    auto weak = cx.weak_entity();
    // Shares ownership of the rows whose heights go to the same list, so the indexes it is called
    // with keep matching them even after the state has built new rows.
    auto render = [weak, rows = rows_](std::size_t start, std::size_t end, gui::Window& w, gui::App& app) {
        std::vector<gui::AnyElement> built;
        (void)weak.update(app, [&](ListState& s, ListContext& cx) {
            for (std::size_t i = start; i < end && i < rows->flat.size(); ++i)
                built.push_back(s.render_row(rows->flat[i], w, cx));
        });
        // When the state is gone the update adds nothing, and the whole range is filled here.
        while (built.size() < end - start)
            built.push_back(gui::empty()); // the list counts on one element per row
        return built;
    };
    auto rows = gui::variable_list("list-rows", rows_->heights, std::move(render))
                    .w_full()
                    .flex_grow()
                    .flex_shrink()
                    .min_h(gui::px(0))
                    .track_scroll(scroll_);
    auto area = gui::v_flex().relative_position().flex_grow().flex_shrink().min_h(gui::px(0));
    // The limit goes on the rows and also on the area around them, which holds the scrollbar.
    if (options_.max_height) {
        rows.max_h(*options_.max_height);
        area.max_h(*options_.max_height);
    }
    return std::move(area).child(std::move(rows)).child(vertical_scrollbar("list-scrollbar", scroll_));
}

gui::AnyElement ListState::render_row(FlatRow flat_row, gui::Window&, ListContext& cx)
{
    // Each row is reused on its own: a hover moving between two rows builds only those,
    // and a scroll moves the rows that stay in view.
    auto [section, row] = flat_row;
    // The parts below can be built after this call has returned, so they capture the weak handle
    // and the position, not the state itself.
    auto weak = cx.weak_entity();
    if (!row)
        return gui::reused_part("header-" + std::to_string(section), [weak, section](gui::Window& w, gui::App& app) {
            gui::AnyElement out;
            (void)weak.update(
                app, [&](ListState& s, ListContext& cx) { out = s.delegate_->render_section_header(section, w, cx); });
            return out ? std::move(out) : gui::empty();
        });
    IndexPath index { section, *row };
    // The dash keeps keys apart: row 1 of section 11 is "row-11-1", and row 11 of section 1 is
    // "row-1-11".
    return gui::reused_part(
        "row-" + std::to_string(section) + "-" + std::to_string(*row), [weak, index](gui::Window& w, gui::App& app) {
            gui::AnyElement out;
            (void)weak.update(app, [&](ListState& s, ListContext& cx) { out = s.render_item_row(index, w, cx); });
            return out;
        });
}

// Wraps the delegate's item in a full-width element that carries the selected state and the click.
// An empty item still gives a clickable row, and with no selection the comparison is false for
// every index.
gui::AnyElement ListState::render_item_row(IndexPath index, gui::Window& window, ListContext& cx)
{
    auto item = delegate_->render_item(index, window, cx);
    auto weak = cx.weak_entity();
    auto [section, row] = index;
    return gui::div()
        .id(gui::ElementId("list-row-" + std::to_string(section), std::int64_t(row)))
        .w_full()
        .state_selected(selected_ == index)
        .on_click([weak, index](const gui::ClickEvent& e, gui::Window& w, gui::App& app) {
            (void)weak.update(
                app, [&](ListState& s, ListContext& cx) { s.click(index, e.modifiers().secondary(), w, cx); });
        })
        .child(item ? std::move(item) : gui::empty());
}

// Hands the builder's settings to the state, then wraps the state's view in a div that carries the
// style and the id.
gui::AnyElement List::into_element() &&
{
    auto& app = gui::App::current();
    std::optional<gui::Length> max_height;
    // The limit is moved out of the style, leaving a default length there, before the style is
    // copied to the outer div. It therefore applies to the rows inside and not to the whole list
    // with its search input.
    if (style_.max_height.unit != gui::Length::Unit::Auto)
        max_height = std::exchange(style_.max_height, gui::Length {});
    state_.update(app, [&](ListState& s, ListContext&) {
        s.set_options({ max_height });
        // Set only when the text differs, so building the list again with the same placeholder
        // leaves the input untouched.
        if (placeholder_ && s.query_input().read(app).placeholder() != *placeholder_)
            s.query_input().update(
                app, [&](InputState& in, gui::Context<InputState>& icx) { in.set_placeholder(*placeholder_, icx); });
    });
    auto outer = gui::div();
    outer.style() = style_;
    if (id_)
        outer.id(*id_);
    return std::move(outer).child(gui::view(state_));
}

} // namespace kit
