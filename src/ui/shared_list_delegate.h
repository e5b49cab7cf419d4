#pragma once

// The shape every palette list delegate shares: the host's items behind shared pointers,
// the ones matching the last query (same pointers, host order, no limit), the query as
// received and the row the kit's list selected. A search runs at once on the UI thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/list.h"

namespace ui {

template<typename Item> class SharedListDelegate : public kit::ListDelegate {
public:
    using Shared = std::shared_ptr<const Item>;

    explicit SharedListDelegate(std::vector<Shared> items)
        : items_(std::move(items))
        , matched_(items_)
    {
    }

    const std::vector<Shared>& items() const { return items_; }
    const std::vector<Shared>& matched() const { return matched_; }
    const std::string& query() const { return query_; }
    std::optional<std::size_t> selected() const { return selected_; }
    // The matched item at `row`; null past the end.
    Shared matched_at(std::size_t row) const { return row < matched_.size() ? matched_[row] : nullptr; }

    std::size_t items_count(std::size_t, gui::App&) const override { return matched_.size(); }
    void set_selected_index(std::optional<kit::IndexPath> index, gui::Window&, kit::ListContext&) override
    {
        selected_ = index ? std::optional(index->row) : std::nullopt;
    }
    gui::Task<void> perform_search(const std::string& query, gui::Window&, kit::ListContext&) override
    {
        search(query);
        return gui::ready();
    }
    gui::AnyElement render_item(kit::IndexPath index, gui::Window&, kit::ListContext& cx) override
    {
        if (index.row >= matched_.size())
            return {};
        return render_row(*matched_[index.row], index.row, selected_ == index.row, cx.app());
    }

    // Replaces `query` and `matched` for `query` (taken as received).
    void search(const std::string& query)
    {
        query_ = query;
        std::vector<Shared> next;
        prepare_search(query_);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (keep(*items_[i], i))
                next.push_back(items_[i]);
        matched_ = std::move(next);
    }

protected:
    // Called once per search before `keep` runs over the items.
    virtual void prepare_search(const std::string& query) = 0;
    // Whether the item at position `index` of `items` matches the prepared query.
    virtual bool keep(const Item& item, std::size_t index) const = 0;
    virtual gui::AnyElement render_row(const Item& item, std::size_t row, bool selected, gui::App& app) = 0;

private:
    std::vector<Shared> items_;
    std::vector<Shared> matched_;
    std::string query_;
    std::optional<std::size_t> selected_;
};

// Wraps values into shared records, in order.
template<typename Item> std::vector<std::shared_ptr<const Item>> share_all(std::vector<Item> values)
{
    std::vector<std::shared_ptr<const Item>> shared;
    shared.reserve(values.size());
    for (auto& value : values)
        shared.push_back(std::make_shared<const Item>(std::move(value)));
    return shared;
}

} // namespace ui
