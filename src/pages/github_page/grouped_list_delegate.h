#pragma once

// The variable-list delegate of a home-page list grouped into sections by repository: the
// grouped rows and the selection, a header entry per section, the slot each entry fills,
// the empty state, the search and the confirm that collapses or opens a section. `Derived`
// (the list's own delegate, which the list state is made for) draws its rows:
//   float row_height(const Row&) const;
//   gui::AnyElement render_row(const Row&, Context&);
//   static constexpr EmptyListText kEmpty;
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/list_item.h"
#include "pages/github_page/grouped_rows.h"
#include "pages/github_shared/list_chrome.h"
#include "ui/variable_list.h"

namespace workspace::github_page {

// What an empty list shows: `text` in an element of id `id`.
struct EmptyListText {
    std::string_view id;
    std::string_view text;
};

template<typename Derived, typename Row> class GroupedListDelegate {
public:
    using Context = ui::variable_list::VariableListContext<Derived>;
    static constexpr float kHeaderHeight = 26;

    const GroupedRows<Row>& grouped() const { return grouped_; }
    const std::vector<RowEntry<Row>>& entries() const { return grouped_.entries(); }
    void set_rows(std::vector<std::shared_ptr<const Row>> rows) { grouped_.set_rows(std::move(rows)); }

    bool loading = false;

    // ---- the variable list's delegate ----
    [[nodiscard]] std::size_t items_count() const { return grouped_.entries().size(); }
    [[nodiscard]] float item_height(std::size_t index) const
    {
        const auto& entries = grouped_.entries();
        if (index >= entries.size())
            return 0;
        if (entries[index].is_header())
            return kHeaderHeight;
        return derived().row_height(*entries[index].row);
    }
    std::optional<kit::ListItem> render_item(std::size_t index, gui::Window&, Context& cx)
    {
        const auto& entries = grouped_.entries();
        if (index >= entries.size())
            return std::nullopt;
        const auto& entry = entries[index];
        // As tall as its slot, so a selected entry's highlight fills it; a header's own box
        // leaves room for 1 px above and below.
        auto item = kit::list_item(gui::ElementId("github-variable-list-item", std::int64_t(index)))
                        .selected(selected_index_ == index)
                        .min_h(gui::px(item_height(index)));
        if (entry.is_header())
            return std::move(item)
                .p_y(gui::px(1))
                .child(github_shared::repo_section_header(entry.title, entry.collapsed, cx));
        return std::move(item).child(derived().render_row(*entry.row, cx));
    }
    gui::AnyElement render_empty(gui::Window&, Context& cx)
    {
        return github_shared::empty_list_state(std::string(Derived::kEmpty.id), std::string(Derived::kEmpty.text), cx);
    }
    [[nodiscard]] bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window&, Context&)
    {
        grouped_.prepare(query);
        return gui::ready();
    }
    void set_selected_index(std::optional<std::size_t> index) { selected_index_ = index; }
    // A confirmed header collapses or opens its section; the page opens confirmed rows.
    void confirm(bool, gui::Window&, Context& cx)
    {
        const auto& entries = grouped_.entries();
        if (!selected_index_ || *selected_index_ >= entries.size() || !entries[*selected_index_].is_header())
            return;
        grouped_.toggle_collapsed(std::string(entries[*selected_index_].title));
        cx.notify();
    }

protected:
    GroupedRows<Row>& grouped_mut() { return grouped_; }

private:
    const Derived& derived() const { return static_cast<const Derived&>(*this); }
    Derived& derived() { return static_cast<Derived&>(*this); }

    GroupedRows<Row> grouped_;
    std::optional<std::size_t> selected_index_;
};

} // namespace workspace::github_page
