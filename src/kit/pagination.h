#pragma once

// Pagination: previous and next buttons around the page numbers (1-based), the current
// one marked. Many pages show compactly: the first, the last and the current page's
// neighbours, with "…" for the gaps, always seven slots. Clicking another page, or
// previous/next where there is one, reports that page number; the owner stores it.
// Element ids: "page-prev", "page-next", ("page", n).

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "gui/div.h"

namespace kit {

class Pagination {
public:
    explicit Pagination(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    Pagination&& current_page(std::size_t page)
    {
        current_ = page;
        return std::move(*this);
    }
    Pagination&& total_pages(std::size_t total)
    {
        total_ = total;
        return std::move(*this);
    }
    Pagination&& on_click(std::function<void(std::size_t page, gui::Window&, gui::App&)> f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

    // The page numbers shown, none standing for an ellipsis. A current page outside
    // 1..total counts as the nearest end; fewer than one page counts as one.
    static std::vector<std::optional<std::size_t>> visible_pages(std::size_t current, std::size_t total);

private:
    gui::ElementId id_;
    std::size_t current_ = 1, total_ = 1;
    std::function<void(std::size_t, gui::Window&, gui::App&)> on_click_;
};

inline Pagination pagination(gui::ElementId id)
{
    return Pagination(std::move(id));
}

} // namespace kit
