/*
 * Works out which page numbers to show and builds the row of buttons around them. The row holds no
 * state of its own: a click passes the target page to the owner's callback, and the marked page
 * moves once the owner renders with the new number. The list and the buttons clamp the current
 * page the same way, so the marked page is in the list.
 */
#include "kit/pagination.h"

#include <algorithm>

#include "kit/button.h"
#include "kit/theme.h"

namespace kit {
namespace {

// The compact branches below add up to seven entries by hand, so changing this number alone would
// break the constant width.
constexpr std::size_t kSlots = 7;

} // namespace

std::vector<std::optional<std::size_t>> Pagination::visible_pages(std::size_t current, std::size_t total)
{
    // The total is raised first because std::clamp needs its lower bound no greater than its upper
    // one.
    total = std::max<std::size_t>(total, 1);
    current = std::clamp<std::size_t>(current, 1, total);
    std::vector<std::optional<std::size_t>> pages;
    auto range = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p <= to; ++p)
            pages.emplace_back(p);
    };
    if (total <= kSlots) {
        range(1, total);
    } else if (current <= 4) {
        // Up to page 4, the block 1 to 5 already holds both neighbours.
        range(1, 5);
        pages.emplace_back(std::nullopt);
        pages.emplace_back(total);
    } else if (current >= total - 3) {
        pages.emplace_back(1);
        pages.emplace_back(std::nullopt);
        // The total is at least 8 here, so the subtraction can't wrap. Page 17 of 20 shows 16 to
        // 20.
        range(total - 4, total);
    } else {
        pages.emplace_back(1);
        pages.emplace_back(std::nullopt);
        // The current page lies between 5 and total - 4, so each gap hides at least two pages:
        // page 5 of 20 hides 2 and 3, then 7 to 19.
        range(current - 1, current + 1);
        pages.emplace_back(std::nullopt);
        pages.emplace_back(total);
    }
    return pages;
}

gui::AnyElement Pagination::into_element() &&
{
    auto& app = gui::App::current();
    const auto& c = Theme::of(app).colors;
    const std::size_t total = std::max<std::size_t>(total_, 1);
    const std::size_t current = std::clamp<std::size_t>(current_, 1, total);
    auto f = on_click_;
    auto go = [f](std::size_t page) {
        return [f, page](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
            // Calling an empty std::function throws, so a row without a callback ignores clicks.
            if (f)
                f(page, w, app);
        };
    };

    auto row = gui::h_flex().id(id_).flex_none().gap(gui::px(4));
    // On page 1 the target would be 0, so the button is disabled there; the next button does the
    // same on the last page.
    row.child(icon_button("page-prev", "chevron-left")
                  .small()
                  .tooltip("Previous page")
                  .disabled(current == 1)
                  .on_click(go(current - 1)));
    for (const auto& page : visible_pages(current, total)) {
        if (!page) {
            row.child(gui::div()
                          .w(gui::px(20))
                          .text_center()
                          .text_color(c.muted_foreground)
                          .text_size(gui::rems(0.875f))
                          .child("…"));
            continue;
        }
        auto b = button(gui::ElementId("page", std::int64_t(*page))).label(std::to_string(*page)).small();
        // The current page gets no click handler, so clicking it reports nothing.
        if (*page == current)
            row.child(std::move(b).outline().selected());
        else
            row.child(std::move(b).ghost().on_click(go(*page)));
    }
    row.child(icon_button("page-next", "chevron-right")
                  .small()
                  .tooltip("Next page")
                  .disabled(current == total)
                  .on_click(go(current + 1)));
    return row;
}

} // namespace kit
