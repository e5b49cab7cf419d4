#pragma once

// The searchable list. `ListState` is the entity: it owns a `ListDelegate` (the rows and
// how they look), the selection, the search field and the scroll position; `list(state)`
// renders it. Rows may be grouped in sections, each with an optional header.
//
// Keys (context "List"): up/down move the selection across sections (wrapping at the
// ends), home/end go to the first/last row, enter confirms (secondary-enter with the
// secondary flag), escape cancels: the selection is cleared, the delegate's `cancel` runs,
// and the key goes on to outer handlers (a dialog closes on the same Escape). A click on
// a row selects it and confirms it. While the delegate reports `loading`, the list shows
// its loading view and handles none of these keys.
//
// Searching: every edit of the search field trims the text; a text that differs from
// the last one searched goes to `perform_search`, and the row chosen by the delegate's
// `selection_after_search` (the first row by default) is selected. Replacing a running
// search cancels it.
//
// Events (subscribe by type): `ListSelect` after the user moves the selection (keys or a
// click), `ListConfirm` after the delegate's `confirm`, `ListCancel` after its `cancel`.
// Setting the selection through `set_selected_index` emits nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/task.h"
#include "gui/virtual_list.h"
#include "kit/text_input.h"

namespace kit {

// A row's position: its section and its row within the section.
struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;
    bool operator==(const IndexPath&) const = default;
    auto operator<=>(const IndexPath&) const = default;
};

struct ListSelect {
    IndexPath index;
};
struct ListConfirm {
    IndexPath index;
    bool secondary = false;
};
struct ListCancel { };

class ListState;
using ListContext = gui::Context<ListState>;

// What a list asks of its owner. Called on the UI thread inside an update of the list
// state, so a delegate may notify or spawn through `cx` but must not update the state's
// entity itself.
class ListDelegate {
public:
    virtual ~ListDelegate() = default;

    virtual std::size_t sections_count(gui::App& app) const
    {
        (void)app;
        return 1;
    }
    virtual std::size_t items_count(std::size_t section, gui::App& app) const = 0;
    // An empty element means the section has no header.
    virtual gui::AnyElement render_section_header(std::size_t section, gui::Window& window, ListContext& cx)
    {
        (void)section, (void)window, (void)cx;
        return {};
    }
    // The row at `index` (usually a `ListItem` marked selected when it is the delegate's
    // selected row); an empty element for an index without a row.
    virtual gui::AnyElement render_item(IndexPath index, gui::Window& window, ListContext& cx) = 0;
    // Shown when no section has rows; "No results" in muted text by default.
    virtual gui::AnyElement render_empty(gui::Window& window, ListContext& cx);
    virtual bool loading(gui::App& app) const
    {
        (void)app;
        return false;
    }
    // Shown while loading; a centred spinner by default.
    virtual gui::AnyElement render_loading(gui::Window& window, ListContext& cx);
    // Filters the rows for `query` (already trimmed); the task finishes when they match.
    virtual gui::Task<void> perform_search(const std::string& query, gui::Window& window, ListContext& cx)
    {
        (void)query, (void)window, (void)cx;
        return gui::ready();
    }
    // The row to select after a search; the first row by default (none without rows).
    // A delegate that keeps its own highlight across searches answers it here.
    virtual std::optional<IndexPath> selection_after_search(gui::App& app) const;
    // Told every time the list's selection changes, with the new value.
    virtual void set_selected_index(std::optional<IndexPath> index, gui::Window& window, ListContext& cx)
    {
        (void)index, (void)window, (void)cx;
    }
    virtual void confirm(bool secondary, gui::Window& window, ListContext& cx)
    {
        (void)secondary, (void)window, (void)cx;
    }
    virtual void cancel(gui::Window& window, ListContext& cx) { (void)window, (void)cx; }

    // Helpers over the counts.
    std::size_t total_items(gui::App& app) const;
    std::optional<IndexPath> first_index(gui::App& app) const;
    std::optional<IndexPath> last_index(gui::App& app) const;
    bool contains(IndexPath index, gui::App& app) const;
    // The row after (or before) `index` in reading order, wrapping at the ends.
    std::optional<IndexPath> next_index(std::optional<IndexPath> index, gui::App& app) const;
    std::optional<IndexPath> prev_index(std::optional<IndexPath> index, gui::App& app) const;
};

class ListState {
public:
    // Creates the state in `window` around `delegate`, with the search field on and no
    // selection.
    static gui::Entity<ListState> create(gui::Window& window, gui::App& app, std::unique_ptr<ListDelegate> delegate);
    template<typename D> static gui::Entity<ListState> create(gui::Window& window, gui::App& app, D delegate)
    {
        return create(window, app, std::unique_ptr<ListDelegate>(std::make_unique<D>(std::move(delegate))));
    }

    ListDelegate& delegate() { return *delegate_; }
    const ListDelegate& delegate() const { return *delegate_; }
    // The delegate as the type it was created with.
    template<typename D> D& delegate() { return static_cast<D&>(*delegate_); }
    template<typename D> const D& delegate() const { return static_cast<const D&>(*delegate_); }

    std::optional<IndexPath> selected_index() const { return selected_; }
    // Selects `index` (told to the delegate, scrolled into view unless `reveal` is No)
    // without an event; the same selection again changes nothing. An owner whose rows moved
    // under the same selected item passes No, so a refresh does not scroll the list back
    // to it.
    enum class Reveal : bool { No, Yes };
    void set_selected_index(
        std::optional<IndexPath> index, gui::Window& window, ListContext& cx, Reveal reveal = Reveal::Yes);

    // Whether the search field is shown; owners may switch it on every render.
    void set_searchable(bool searchable) { searchable_ = searchable; }
    bool searchable() const { return searchable_; }
    const gui::Entity<InputState>& query_input() const { return query_input_; }
    // The trimmed text of the last search.
    const std::optional<std::string>& last_query() const { return last_query_; }

    // Puts the keyboard into the search field (into the list itself without one).
    void focus(gui::Window& window, gui::App& app) const;
    const gui::FocusHandle& focus_handle() const { return focus_; }
    const gui::ListScrollHandle& scroll_handle() const { return scroll_; }

    // What the keys do; also callable by owners.
    void select_next(gui::Window& window, ListContext& cx);
    void select_prev(gui::Window& window, ListContext& cx);
    void select_first(gui::Window& window, ListContext& cx);
    void select_last(gui::Window& window, ListContext& cx);
    void confirm(bool secondary, gui::Window& window, ListContext& cx);
    void cancel(gui::Window& window, ListContext& cx);
    // A click on the row at `index`: select, then confirm.
    void click(IndexPath index, bool secondary, gui::Window& window, ListContext& cx);

    gui::AnyElement render(gui::Window& window, ListContext& cx);

    // Set by the `List` element each frame.
    struct Options {
        std::optional<gui::Length> max_height;
    };
    void set_options(Options options) { options_ = std::move(options); }

private:
    void select_by_user(std::optional<IndexPath> index, gui::Window& window, ListContext& cx);
    void apply_selection(
        std::optional<IndexPath> index, gui::Window& window, ListContext& cx, Reveal reveal = Reveal::Yes);
    void on_query_changed(gui::Window& window, ListContext& cx);
    // A row position: its section and its row (none for the section's header).
    using FlatRow = std::pair<std::size_t, std::optional<std::size_t>>;
    // Which sections have headers and the heights rows take, measured from the first item
    // and the first header.
    struct Measures {
        std::vector<bool> headers;
        float item_height = 0;
        float header_height = 0;
        bool operator==(const Measures&) const = default;
    };
    // The rows in reading order and their heights, as of the last render.
    struct Rows {
        std::vector<std::size_t> counts; // per section
        Measures measures;
        std::vector<FlatRow> flat;
        std::shared_ptr<const gui::RowHeights> heights;
    };

    gui::AnyElement render_rows(gui::Window& window, ListContext& cx);
    Measures measure_rows(gui::Window& window, ListContext& cx);
    gui::AnyElement render_row(FlatRow row, gui::Window& window, ListContext& cx);
    gui::AnyElement render_item_row(IndexPath index, gui::Window& window, ListContext& cx);

    std::unique_ptr<ListDelegate> delegate_;
    std::optional<IndexPath> selected_;
    gui::WindowId window_ = 0;
    gui::FocusHandle focus_;
    gui::Entity<InputState> query_input_;
    std::optional<std::string> last_query_;
    gui::Task<void> search_task_;
    gui::ListScrollHandle scroll_;
    std::optional<IndexPath> pending_scroll_;
    bool searchable_ = true;
    Options options_;
    std::vector<gui::Subscription> subscriptions_;
    // Kept while the counts and measures stay the same: a scroll sums no heights.
    std::shared_ptr<const Rows> rows_;

    ListState(gui::Entity<InputState> input)
        : query_input_(std::move(input))
    {
    }
};

// The element showing a list state. Style builders apply to its outer box; a maximum
// height set through `max_h` bounds the rows area instead (the list then takes its
// height from its rows, up to that maximum, and scrolls beyond it).
class List : public gui::Styled<List> {
public:
    explicit List(gui::Entity<ListState> state)
        : state_(std::move(state))
    {
    }
    gui::Style& style() { return style_; }
    List&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    List&& search_placeholder(std::string text)
    {
        placeholder_ = std::move(text);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Entity<ListState> state_;
    gui::Style style_;
    std::optional<gui::ElementId> id_;
    std::optional<std::string> placeholder_;
};

inline List list(gui::Entity<ListState> state)
{
    return List(std::move(state));
}

// Text with surrounding Unicode white space removed.
std::string trim_query(std::string_view text);

} // namespace kit
