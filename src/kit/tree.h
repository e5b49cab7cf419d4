#pragma once

// A tree of expandable rows. `TreeState` is the entity: the items, which of them are
// expanded, the selected row and the keyboard focus; `tree(state, render_row)` shows the
// visible rows, each drawn by the owner's renderer as a `ListItem`.
//
// Keys (context "Tree"): up/down move the selection, right expands the selected row or
// moves into its first child, left collapses it or moves to its parent, enter expands or
// collapses it. A click selects a row and expands or collapses it when it has children.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/virtual_list.h"
#include "kit/list_item.h"

namespace kit {

// One row and what it holds. Flattening and searching the items take no stack per level,
// but copying, comparing and freeing them take a call per level: an owner keeps a tree
// built from outside input to a bounded depth.
struct TreeItem {
    std::string id;
    std::string label;
    std::vector<TreeItem> children;
    bool expanded = false; // shows its children (for items with children)
    bool operator==(const TreeItem&) const = default;
};

// A visible row: an item with its depth (0 at the top level) and the row of its parent.
struct TreeEntry {
    const TreeItem* item = nullptr;
    std::size_t depth = 0;
    std::optional<std::size_t> parent;

    const std::string& id() const { return item->id; }
    const std::string& label() const { return item->label; }
    bool has_children() const { return !item->children.empty(); }
    bool is_expanded() const { return has_children() && item->expanded; }
};

class TreeState {
public:
    static gui::Entity<TreeState> create(gui::App& app);
    TreeState(TreeState&&) = default;
    TreeState& operator=(TreeState&&) = default;

    // Replaces the items; the selected item stays selected while it is still shown.
    void set_items(std::vector<TreeItem> items, gui::Context<TreeState>& cx);
    // `set_items` that hands the previous items back, so that a caller can free a large
    // tree off the UI thread.
    [[nodiscard]] std::vector<TreeItem> exchange_items(std::vector<TreeItem> items, gui::Context<TreeState>& cx);
    const std::vector<TreeItem>& items() const { return items_; }
    // The visible rows, top to bottom.
    const std::vector<TreeEntry>& entries() const { return entries_; }

    std::optional<std::size_t> selected_index() const { return selected_; }
    const TreeEntry* selected_entry() const { return selected_ ? &entries_[*selected_] : nullptr; }
    // Selects a visible row (none for out of range).
    void set_selected_index(std::optional<std::size_t> row, gui::Context<TreeState>& cx);
    void clear_selection(gui::Context<TreeState>& cx) { set_selected_index(std::nullopt, cx); }
    // Selects the item with this id, expanding its closed ancestors; false (selection
    // unchanged) when no item has it.
    bool select_item(std::string_view id, gui::Context<TreeState>& cx);
    // Brings a row into view on the next frame, moving as little as needed.
    void scroll_to_item(std::size_t row) const { scroll_.scroll_to_item(row, gui::ScrollStrategy::Top); }
    void scroll_to_selected() const;

    void set_expanded(std::size_t row, bool expanded, gui::Context<TreeState>& cx);
    void toggle_expanded(std::size_t row, gui::Context<TreeState>& cx);

    void focus(gui::Window& window) const { focus_.focus(window); }
    const gui::FocusHandle& focus_handle() const { return focus_; }
    const gui::ListScrollHandle& scroll_handle() const { return scroll_; }

    // What the keys do.
    void select_next(gui::Context<TreeState>& cx);
    void select_prev(gui::Context<TreeState>& cx);
    void expand_or_enter(gui::Context<TreeState>& cx);
    void collapse_or_leave(gui::Context<TreeState>& cx);
    void toggle_selected(gui::Context<TreeState>& cx);

private:
    TreeState() = default;
    void rebuild();
    void select(std::optional<std::size_t> row, gui::Context<TreeState>& cx);

    std::vector<TreeItem> items_;
    std::vector<TreeEntry> entries_;
    std::optional<std::size_t> selected_;
    gui::FocusHandle focus_;
    gui::ListScrollHandle scroll_;
};

// Draws one visible row: its index, entry and whether it is the selected row.
using TreeRowRenderer
    = std::function<ListItem(std::size_t row, const TreeEntry& entry, bool selected, gui::Window&, gui::App&)>;

// The element showing a tree state; style builders apply to its outer box.
class Tree : public gui::Styled<Tree> {
public:
    Tree(gui::Entity<TreeState> state, TreeRowRenderer render_row)
        : state_(std::move(state))
        , render_row_(std::move(render_row))
    {
        style_.flex_grow().flex_shrink().min_h(gui::px(0)); // fills a column
    }
    gui::Style& style() { return style_; }
    Tree&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Entity<TreeState> state_;
    TreeRowRenderer render_row_;
    gui::Style style_;
    std::optional<gui::ElementId> id_;
};

inline Tree tree(gui::Entity<TreeState> state, TreeRowRenderer render_row)
{
    return Tree(std::move(state), std::move(render_row));
}

} // namespace kit
