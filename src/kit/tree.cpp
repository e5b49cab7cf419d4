/*
 * Keeps a tree of items together with a flat list of its visible rows, and draws that list as a
 * scrolling, keyboard-driven view. The rows point into the items, so a change to the items or to
 * what is expanded has to be followed by `rebuild` before the rows are used again. The selection
 * is a row number and has to be found anew after each rebuild. Key actions and clicks update the
 * state, which notifies, and drawing then reads the rows back from it.
 */
#include "kit/tree.h"

#include "gui/reused_part.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/focus_ring.h"
#include "kit/scrollbar.h"

namespace kit {
namespace {

// The visible rows of `items` in reading order; a loop rather than a call per level, so
// that the stack does not grow with the depth.
void add_entries(const std::vector<TreeItem>& items, std::vector<TreeEntry>& out)
{
    // One open sibling list: the next item to visit and the row that owns the list, which is empty
    // at the top level.
    struct Level {
        const std::vector<TreeItem>* items;
        std::size_t next = 0;
        std::optional<std::size_t> parent;
    };
    std::vector<Level> levels { { &items, 0, std::nullopt } };
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.items->size()) {
            levels.pop_back();
            continue;
        }
        const TreeItem& item = (*level.items)[level.next++];
        const std::size_t row = out.size();
        // The depth is the number of open levels below the first, so it is taken before the
        // children are pushed. A root item A with child B gives A at depth 0, then B at depth 1
        // with A's row as its parent.
        out.push_back({ &item, levels.size() - 1, level.parent });
        // Nothing may use `level` after this push, which can move the vector's elements.
        if (item.expanded && !item.children.empty())
            levels.push_back({ &item.children, 0, row });
    }
}

// The item with `id` and its ancestors, outermost first; empty when there is none. The
// first in reading order with every item open wins.
std::vector<TreeItem*> find_path(std::vector<TreeItem>& items, std::string_view id)
{
    struct Level {
        std::vector<TreeItem>* items;
        std::size_t next = 0;
    };
    std::vector<Level> levels { { &items, 0 } };
    std::vector<TreeItem*> path;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.items->size()) {
            levels.pop_back();
            // The finished level belongs to the last item on the path, so that item leaves too.
            // The top level has no owner, and the path is already empty when it ends.
            if (!path.empty())
                path.pop_back();
            continue;
        }
        TreeItem& item = (*level.items)[level.next++];
        path.push_back(&item);
        if (item.id == id)
            return path;
        // A leaf opens no level that would later remove it from the path, so it is dropped at
        // once.
        if (item.children.empty())
            path.pop_back();
        else
            levels.push_back({ &item.children, 0 });
    }
    return {};
}

template<typename A, typename F> void on_tree_action(gui::Div& root, const gui::WeakEntity<TreeState>& weak, F f)
{
    root.on_action<A>([weak, f](const A&, gui::Window&, gui::App& app) {
        (void)weak.update(app, [&](TreeState& s, gui::Context<TreeState>& cx) { f(s, cx); });
    });
}

} // namespace

gui::Entity<TreeState> TreeState::create(gui::App& app)
{
    return app.new_entity<TreeState>([](gui::Context<TreeState>& cx) {
        TreeState s;
        s.focus_ = cx.focus_handle();
        return s;
    });
}

void TreeState::rebuild()
{
    entries_.clear();
    add_entries(items_, entries_);
}

void TreeState::set_items(std::vector<TreeItem> items, gui::Context<TreeState>& cx)
{
    std::optional<std::string> selected_id;
    // The id is copied out because the assignment below destroys the items that the rows point to.
    if (selected_)
        selected_id = entries_[*selected_].id();
    items_ = std::move(items);
    rebuild();
    selected_.reset();
    // Only visible rows are searched, so the selection is cleared when its item is gone or sits in
    // a collapsed branch.
    if (selected_id)
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].id() == *selected_id)
                selected_ = i;
    cx.notify();
}

std::vector<TreeItem> TreeState::exchange_items(std::vector<TreeItem> items, gui::Context<TreeState>& cx)
{
    // The rows still point into the previous items while `set_items` reads the selection.
    std::vector<TreeItem> previous = std::move(items_);
    items_.clear();
    set_items(std::move(items), cx);
    return previous;
}

// Scrolls and notifies even when the row is already selected. A row past the end clears the
// selection.
void TreeState::select(std::optional<std::size_t> row, gui::Context<TreeState>& cx)
{
    if (row && *row >= entries_.size())
        row.reset();
    selected_ = row;
    if (row)
        scroll_to_item(*row);
    cx.notify();
}

// Unlike `select`, this leaves the scroll position alone and does nothing when the selection is
// unchanged.
void TreeState::set_selected_index(std::optional<std::size_t> row, gui::Context<TreeState>& cx)
{
    if (row && *row >= entries_.size())
        row.reset();
    if (row == selected_)
        return;
    selected_ = row;
    cx.notify();
}

bool TreeState::select_item(std::string_view id, gui::Context<TreeState>& cx)
{
    const std::vector<TreeItem*> path = find_path(items_, id);
    if (path.empty())
        return false;
    // Opens the ancestors but not the item itself, which is enough to give it a row. An unknown id
    // has already returned without changing anything.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        path[i]->expanded = true;
    rebuild();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].item == path.back())
            selected_ = i;
    cx.notify();
    return true;
}

void TreeState::scroll_to_selected() const
{
    if (selected_)
        scroll_to_item(*selected_);
}

void TreeState::set_expanded(std::size_t row, bool expanded, gui::Context<TreeState>& cx)
{
    if (row >= entries_.size() || !entries_[row].has_children() || entries_[row].is_expanded() == expanded)
        return;
    // Remembered by address because row numbers shift: opening a row with three children above the
    // selection moves it down by three. The items themselves stay in place.
    const TreeItem* selected_item = selected_ ? entries_[*selected_].item : nullptr;
    // The rows hold const pointers, but the items belong to this state and are not const, so
    // writing through the cast is allowed.
    const_cast<TreeItem*>(entries_[row].item)->expanded = expanded;
    rebuild();
    // A selection inside a collapsed branch moves up to the row that hid it.
    selected_.reset();
    if (selected_item) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].item == selected_item)
                selected_ = i;
        // `row` is still correct after the rebuild, since collapsing removes only rows below it.
        // With row 3 selected inside row 1, collapsing row 1 selects row 1.
        if (!selected_)
            selected_ = row;
    }
    cx.notify();
}

void TreeState::toggle_expanded(std::size_t row, gui::Context<TreeState>& cx)
{
    if (row < entries_.size())
        set_expanded(row, !entries_[row].is_expanded(), cx);
}

void TreeState::select_next(gui::Context<TreeState>& cx)
{
    if (entries_.empty())
        return;
    // Starts at the first row when nothing is selected and stays on the last one without wrapping.
    select(selected_ ? std::min(*selected_ + 1, entries_.size() - 1) : 0, cx);
}

void TreeState::select_prev(gui::Context<TreeState>& cx)
{
    if (entries_.empty())
        return;
    // Starts at the last row when nothing is selected and stays on row 0.
    select(selected_ ? (*selected_ > 0 ? *selected_ - 1 : 0) : entries_.size() - 1, cx);
}

void TreeState::expand_or_enter(gui::Context<TreeState>& cx)
{
    const TreeEntry* entry = selected_entry();
    if (!entry || !entry->has_children())
        return;
    if (!entry->is_expanded())
        set_expanded(*selected_, true, cx);
    else
        select(*selected_ + 1, cx);
}

// An open row closes and keeps the selection; otherwise the selection moves to the parent row, and
// at the top level nothing happens.
void TreeState::collapse_or_leave(gui::Context<TreeState>& cx)
{
    const TreeEntry* entry = selected_entry();
    if (!entry)
        return;
    if (entry->is_expanded())
        set_expanded(*selected_, false, cx);
    else if (entry->parent)
        select(*entry->parent, cx);
}

void TreeState::toggle_selected(gui::Context<TreeState>& cx)
{
    if (selected_)
        toggle_expanded(*selected_, cx);
}

gui::AnyElement Tree::into_element() &&
{
    auto& app = gui::App::current();
    const TreeState& s = state_.read(app);
    auto weak = state_.downgrade();

    auto root = gui::div();
    // Replaces the whole style, so it comes before the calls below that add to it.
    root.style() = style_;
    if (id_)
        root.id(*id_);
    root.key_context("Tree")
        .track_focus(s.focus_handle())
        .tab_stop()
        .focus_visible(show_ring(inner_focus_ring(Theme::of(app))))
        .relative_position();
    on_tree_action<SelectNext>(root, weak, [](TreeState& s, auto& cx) { s.select_next(cx); });
    on_tree_action<SelectPrev>(root, weak, [](TreeState& s, auto& cx) { s.select_prev(cx); });
    on_tree_action<ExpandItem>(root, weak, [](TreeState& s, auto& cx) { s.expand_or_enter(cx); });
    on_tree_action<CollapseItem>(root, weak, [](TreeState& s, auto& cx) { s.collapse_or_leave(cx); });
    on_tree_action<Confirm>(root, weak, [](TreeState& s, auto& cx) { s.toggle_selected(cx); });

    // The row closure is copied for each visible row; sharing the renderer lets all the copies use
    // one object.
    auto renderer = std::make_shared<TreeRowRenderer>(std::move(render_row_));
    // Each row is reused on its own: a scroll moves the rows that stay in view and builds
    // those that come into it.
    auto render_row
        = [state = state_, weak, renderer](std::size_t i, gui::Window& window, gui::App& app) -> gui::AnyElement {
        const TreeState& s = state.read(app);
        // The list was given its row count when the tree was built, while the rows are read at
        // drawing time, when there may be fewer.
        if (i >= s.entries().size())
            return gui::empty();
        bool selected = s.selected_index() == i;
        return gui::div()
            .id(gui::ElementId("tree-row", std::int64_t(i)))
            .w_full()
            .state_selected(selected)
            .on_click([weak, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                (void)weak.update(app, [&](TreeState& s, gui::Context<TreeState>& cx) {
                    // Selects without scrolling, so the clicked row does not move under the
                    // pointer. The toggle does nothing on a leaf, and the focus lets the keys work
                    // from here.
                    s.set_selected_index(i, cx);
                    s.toggle_expanded(i, cx);
                    s.focus(w);
                });
            })
            .child((*renderer)(i, s.entries()[i], selected, window, app));
    };
    auto render = [render_row](std::size_t start, std::size_t end, gui::Window&, gui::App&) {
        std::vector<gui::AnyElement> rows;
        for (std::size_t i = start; i < end; ++i)
            rows.push_back(gui::reused_part("tree-row-" + std::to_string(i),
                [render_row, i](gui::Window& window, gui::App& app) { return render_row(i, window, app); }));
        return rows;
    };
    // The zero minimum height lets the list shrink below its content and scroll. List and
    // scrollbar share one scroll handle, which keeps them in step.
    return std::move(root)
        .child(gui::uniform_list("tree-rows", s.entries().size(), std::move(render))
                   .w_full()
                   .flex_grow()
                   .flex_shrink()
                   .min_h(gui::px(0))
                   .track_scroll(s.scroll_handle()))
        .child(vertical_scrollbar("tree-scrollbar", s.scroll_handle()));
}

} // namespace kit
