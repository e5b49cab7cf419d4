#pragma once

// The frame the UI benchmarks draw: a 1200 × 800 window of about 2,000 elements, rows of
// an icon, a name, a muted detail and a count badge in groups of ten (each group a view),
// in a scroll container.

#include <memory>
#include <string>
#include <vector>

#include "gui/asset_source.h"
#include "gui/div.h"
#include "gui/img.h"
#include "gui/scroll_handle.h"
#include "gui/text.h"
#include "gui/window.h"

namespace bench_gui {

using namespace gui;

inline constexpr const char* kIcon
    = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><path d="M20 6 9 17l-5-5"/></svg>)";

inline std::shared_ptr<MemoryAssetSource> assets()
{
    auto source = std::make_shared<MemoryAssetSource>();
    source->insert("icons/check.svg", kIcon);
    return source;
}

// Ten rows of 8 elements each; rows are 24 px high with 2 px between them. A view of its
// own, as the pages' lists, panes and editors are.
struct Group {
    int first = 0;
    bool marked = false; // the first row's badge stands out (what a caret blink changes)
    AnyElement render(Window&, Context<Group>&)
    {
        Div section = v_flex().gap(px(2));
        for (int row = 0; row < 10; ++row) {
            int n = first + row;
            section.child(h_flex()
                              .h(px(24))
                              .gap(px(6))
                              .p_x(px(8))
                              .rounded(px(4))
                              .hover([](Style& s) { s.bg(rgb(0xf1f5f9)); })
                              .child(svg().path("icons/check.svg").size(px(16)).text_color(rgb(0x2563eb)))
                              .child(div().flex_1().min_w(px(0)).truncate().child(
                                  "src/module/file_" + std::to_string(n) + ".cpp"))
                              .child(div().text_color(rgb(0x64748b)).child("modified"))
                              .child(div()
                                         .p_x(px(6))
                                         .rounded_full()
                                         .bg(marked && row == 0 ? rgb(0xfde68a) : rgb(0xe2e8f0))
                                         .child(std::to_string(n % 17))));
        }
        return section;
    }
};

// The groups below 8 px of padding, in a scroll container.
struct Tree {
    std::vector<Entity<Group>> groups;
    ScrollHandle scroll;
    AnyElement render(Window&, Context<Tree>&)
    {
        Div root = div().size_full().overflow_y_scroll().id("tree").track_scroll(scroll).p(px(8)).gap(px(2));
        for (const auto& group : groups)
            root.child(view(group));
        return root;
    }
};

inline Entity<Tree> make_tree(App& app, int rows = 250)
{
    Tree tree;
    for (int first = 0; first < rows; first += 10)
        tree.groups.push_back(app.new_entity(Group { first }));
    return app.new_entity(std::move(tree));
}

} // namespace bench_gui
