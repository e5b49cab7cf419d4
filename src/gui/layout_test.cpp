#include "gui/layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace gui {
namespace {

// A test leaf that lays out words like text: each character is 10 px wide, a space 10
// px, a line 10 px high; lines break between words only.
Size measure_words(const std::string& text, std::optional<float> known_width, AvailableSpace avail)
{
    std::vector<float> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(10.f * float(w.size()));
    float limit = 1e9f;
    if (known_width)
        limit = *known_width;
    else if (avail.kind == AvailableSpace::Kind::Definite)
        limit = avail.value;
    else if (avail.kind == AvailableSpace::Kind::MinContent)
        limit = 0;
    float width = 0, line = -1;
    int lines = 0;
    for (float w : words) {
        if (line < 0 || line + 10 + w > limit) {
            if (line >= 0)
                width = std::max(width, line);
            line = w;
            ++lines;
        } else {
            line += 10 + w;
        }
    }
    width = std::max(width, line);
    return { known_width.value_or(std::max(0.f, width)), 10.f * float(std::max(1, lines)) };
}

struct Node {
    LayoutStyle style;
    std::vector<Node> children;
    std::optional<Size> fixed; // a leaf with this content size
    std::optional<std::string> words; // a text-like leaf
};

LayoutStyle row()
{
    LayoutStyle s;
    s.direction = FlexDirection::Row;
    return s;
}
LayoutStyle col()
{
    return LayoutStyle {};
}
Dimension px(float v)
{
    return Dimension::pixels(v);
}
Dimension pct(float v)
{
    return Dimension::fraction(v / 100);
}
Node box(LayoutStyle s, std::vector<Node> children = {})
{
    return { s, std::move(children), {}, {} };
}
Node leaf(float w, float h, LayoutStyle s = {})
{
    return { s, {}, Size { w, h }, {} };
}
Node words(std::string text, LayoutStyle s = {})
{
    return { s, {}, {}, std::move(text) };
}
template<typename F> LayoutStyle with(LayoutStyle s, F f)
{
    f(s);
    return s;
}
LayoutStyle sized(LayoutStyle s, float w, float h)
{
    s.width = px(w);
    s.height = px(h);
    return s;
}

LayoutId build(LayoutEngine& engine, const Node& node, std::vector<LayoutId>& order)
{
    if (node.fixed) {
        Size size = *node.fixed;
        LayoutId id = engine.add_measured(node.style, [size](auto kw, auto kh, auto, auto) {
            return Size { kw.value_or(size.width), kh.value_or(size.height) };
        });
        order.push_back(id);
        return id;
    }
    if (node.words) {
        std::string text = *node.words;
        LayoutId id = engine.add_measured(
            node.style, [text](auto kw, auto, AvailableSpace aw, auto) { return measure_words(text, kw, aw); });
        order.push_back(id);
        return id;
    }
    std::vector<LayoutId> child_ids;
    std::vector<LayoutId> child_order;
    for (const auto& child : node.children)
        child_ids.push_back(build(engine, child, child_order));
    LayoutId id = engine.add_node(node.style, child_ids);
    order.push_back(id);
    order.insert(order.end(), child_order.begin(), child_order.end());
    return id;
}

struct Case {
    const char* name;
    Node root;
    Size available;
    std::vector<Bounds> expected; // every node after the root, depth first
};

TEST(FlexLayout, BoxesFollowCssRules)
{
    const LayoutStyle fill = sized(col(), 200, 100);
    const LayoutStyle fill_row = sized(row(), 200, 100);
    const std::vector<Case> cases = {
        {"row stretches children across", box(with(fill_row, [](auto& s) { s.gap_x = px(10); }), {leaf(50, 20), leaf(30, 10)}), {200, 100},
         {bounds(0, 0, 50, 100), bounds(60, 0, 30, 100)}},
        {"row centres items", box(with(fill_row, [](auto& s) { s.align_items = Align::Center; }), {leaf(50, 20)}), {200, 100},
         {bounds(0, 40, 50, 20)}},
        {"column stacks with gap", box(with(fill, [](auto& s) { s.gap_y = px(10); }), {leaf(50, 20), leaf(30, 10)}), {200, 100},
         {bounds(0, 0, 200, 20), bounds(0, 30, 200, 10)}},
        {"padding and border inset the content", box(with(fill, [](auto& s) { s.padding = {px(10), px(10), px(10), px(10)}; s.border = {2, 2, 2, 2}; }), {leaf(50, 20)}), {200, 100},
         {bounds(12, 12, 176, 20)}},
        {"flex-1 from zero basis splits evenly", box(fill_row, {leaf(30, 10, with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); })), leaf(70, 10, with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); s.min_width = px(0); }))}), {200, 100},
         {bounds(0, 0, 100, 100), bounds(100, 0, 100, 100)}},
        {"grow factors weight the free space", box(fill_row, {leaf(0, 10, with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); })), leaf(0, 10, with(row(), [](auto& s) { s.grow = 3; s.basis = px(0); }))}), {200, 100},
         {bounds(0, 0, 50, 100), bounds(50, 0, 150, 100)}},
        {"grow adds to the content basis", box(fill_row, {leaf(50, 10, with(row(), [](auto& s) { s.grow = 1; })), leaf(30, 10, with(row(), [](auto& s) { s.grow = 1; }))}), {200, 100},
         {bounds(0, 0, 110, 100), bounds(110, 0, 90, 100)}},
        {"shrink is weighted by basis", box(fill_row, {leaf(0, 10, sized(row(), 150, 10)), leaf(0, 10, sized(row(), 100, 10))}), {200, 100},
         {bounds(0, 0, 120, 10), bounds(120, 0, 80, 10)}},
        {"shrink 0 keeps its size", box(fill_row, {leaf(0, 10, with(sized(row(), 150, 10), [](auto& s) { s.shrink = 0; })), leaf(0, 10, sized(row(), 100, 10))}), {200, 100},
         {bounds(0, 0, 150, 10), bounds(150, 0, 50, 10)}},
        {"automatic minimum keeps the longest word", box(with(fill_row, [](auto& s) { s.align_items = Align::Start; }), {words("aaaa bbbbbbbb", with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); })), leaf(180, 10, with(row(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(0, 0, 80, 20), bounds(80, 0, 180, 10)}},
        {"min-width 0 lets text shrink", box(with(fill_row, [](auto& s) { s.align_items = Align::Start; }), {words("aaaa bbbbbbbb", with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); s.min_width = px(0); })), leaf(180, 10, with(row(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(0, 0, 20, 20), bounds(20, 0, 180, 10)}},
        {"overflow hidden drops the automatic minimum", box(with(fill_row, [](auto& s) { s.align_items = Align::Start; }), {words("aaaa bbbbbbbb", with(row(), [](auto& s) { s.grow = 1; s.basis = px(0); s.overflow_x = Overflow::Hidden; })), leaf(190, 10, with(row(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(0, 0, 10, 20), bounds(10, 0, 190, 10)}},
        {"max width caps growth", box(fill_row, {leaf(0, 10, with(row(), [](auto& s) { s.grow = 1; s.max_width = px(50); })), leaf(0, 10, with(row(), [](auto& s) { s.grow = 1; }))}), {200, 100},
         {bounds(0, 0, 50, 100), bounds(50, 0, 150, 100)}},
        {"specified width shrinks no further than its content", box(fill_row, {words("aaaaaaaaaaaa", sized(row(), 150, 10)), leaf(0, 10, sized(row(), 150, 10))}), {200, 100},
         {bounds(0, 0, 120, 10), bounds(120, 0, 80, 10)}},
        {"min width stops shrinking", box(fill_row, {leaf(0, 10, with(sized(row(), 150, 10), [](auto& s) { s.min_width = px(140); })), leaf(0, 10, sized(row(), 150, 10))}), {200, 100},
         {bounds(0, 0, 140, 10), bounds(140, 0, 60, 10)}},
        {"percent sizes use the parent's content box", box(with(fill, [](auto& s) { s.padding = {px(0), px(20), px(0), px(20)}; s.align_items = Align::Start; }), {leaf(0, 0, with(col(), [](auto& s) { s.width = pct(50); s.height = pct(25); }))}), {200, 100},
         {bounds(20, 0, 80, 25)}},
        {"percent padding resolves against width", box(fill, {box(with(col(), [](auto& s) { s.padding = {pct(10), px(0), px(0), px(0)}; }), {leaf(10, 10)})}), {200, 100},
         {bounds(0, 0, 200, 30), bounds(0, 20, 200, 10)}},
        {"absolute child at the right edge", box(with(fill, [](auto& s) { s.padding = {px(10), px(10), px(10), px(10)}; }), {leaf(0, 0, with(sized(col(), 20, 10), [](auto& s) { s.position = Position::Absolute; s.inset.right = px(0); s.inset.top = px(5); }))}), {200, 100},
         {bounds(180, 5, 20, 10)}},
        {"absolute child stretched by left and right", box(fill, {leaf(0, 10, with(col(), [](auto& s) { s.position = Position::Absolute; s.inset.left = px(10); s.inset.right = px(10); s.inset.bottom = px(0); }))}), {200, 100},
         {bounds(10, 90, 180, 10)}},
        {"absolute children take no space", box(fill_row, {leaf(50, 10), leaf(20, 20, with(col(), [](auto& s) { s.position = Position::Absolute; })), leaf(50, 10)}), {200, 100},
         {bounds(0, 0, 50, 100), bounds(0, 0, 20, 20), bounds(50, 0, 50, 100)}},
        {"justify space-between", box(with(fill_row, [](auto& s) { s.justify = Justify::SpaceBetween; }), {leaf(20, 10), leaf(20, 10), leaf(20, 10)}), {200, 100},
         {bounds(0, 0, 20, 100), bounds(90, 0, 20, 100), bounds(180, 0, 20, 100)}},
        {"justify centre with gap", box(with(fill_row, [](auto& s) { s.justify = Justify::Center; s.gap_x = px(10); }), {leaf(20, 10), leaf(20, 10)}), {200, 100},
         {bounds(75, 0, 20, 100), bounds(105, 0, 20, 100)}},
        {"justify end", box(with(fill_row, [](auto& s) { s.justify = Justify::End; }), {leaf(20, 10)}), {200, 100},
         {bounds(180, 0, 20, 100)}},
        {"align-self end", box(fill_row, {leaf(20, 20, with(row(), [](auto& s) { s.align_self = Align::End; }))}), {200, 100},
         {bounds(0, 80, 20, 20)}},
        {"margins push siblings", box(fill_row, {leaf(20, 10, with(row(), [](auto& s) { s.margin = {px(5), px(5), px(0), px(10)}; })), leaf(20, 10)}), {200, 100},
         {bounds(10, 5, 20, 95), bounds(35, 0, 20, 100)}},
        {"auto-width row fits its content", box(with(fill, [](auto& s) { s.align_items = Align::Start; }), {box(with(row(), [](auto& s) { s.gap_x = px(10); }), {leaf(50, 10), leaf(30, 10)})}), {200, 100},
         {bounds(0, 0, 90, 10), bounds(0, 0, 50, 10), bounds(60, 0, 30, 10)}},
        {"fit-content stops at the available width", box(with(sized(col(), 100, 100), [](auto& s) { s.align_items = Align::Start; }), {box(row(), {words("aaaa bbbbbbbb")})}), {100, 100},
         {bounds(0, 0, 100, 20), bounds(0, 0, 100, 20)}},
        {"hidden children take no space", box(fill_row, {leaf(50, 10), leaf(20, 20, with(row(), [](auto& s) { s.display = Display::None; })), leaf(50, 10)}), {200, 100},
         {bounds(0, 0, 50, 100), bounds(0, 0, 0, 0), bounds(50, 0, 50, 100)}},
        {"column items keep their min-content height", box(fill, {box(with(col(), [](auto& s) { s.max_height = px(50); s.overflow_y = Overflow::Scroll; }), {leaf(10, 30), leaf(10, 30), leaf(10, 30)})}), {200, 100},
         {bounds(0, 0, 200, 50), bounds(0, 0, 200, 30), bounds(0, 30, 200, 30), bounds(0, 60, 200, 30)}},
        {"border-box width includes padding", box(fill, {box(with(col(), [](auto& s) { s.width = px(100); s.padding = {px(0), px(10), px(0), px(10)}; }), {leaf(10, 10)})}), {200, 100},
         {bounds(0, 0, 100, 10), bounds(10, 0, 80, 10)}},
        {"text wraps to the column width", box(sized(col(), 70, 100), {words("aa bb cc dd")}), {70, 100},
         {bounds(0, 0, 70, 20)}},
        {"root without size fills the available space", box(col(), {leaf(10, 10, with(col(), [](auto& s) { s.height = pct(100); }))}), {300, 40},
         {bounds(0, 0, 300, 40)}},
    };
    for (const auto& c : cases) {
        LayoutEngine engine;
        std::vector<LayoutId> order;
        LayoutId root = build(engine, c.root, order);
        engine.compute(root, c.available);
        ASSERT_EQ(order.size(), c.expected.size() + 1) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            Bounds got = engine.bounds(order[i + 1]);
            const Bounds& want = c.expected[i];
            EXPECT_NEAR(got.origin.x, want.origin.x, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.origin.y, want.origin.y, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.size.width, want.size.width, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.size.height, want.size.height, 0.01) << c.name << " node " << i + 1;
        }
    }
}

TEST(FlexLayout, ScrollContainerReportsItsContentExtent)
{
    LayoutEngine engine;
    std::vector<LayoutId> order;
    LayoutStyle scroller = sized(col(), 100, 50);
    scroller.overflow_y = Overflow::Scroll;
    scroller.padding.bottom = px(5);
    LayoutId root = build(engine, box(scroller, { leaf(10, 30), leaf(10, 40) }), order);
    engine.compute(root, { 100, 50 });
    EXPECT_EQ(engine.content_size(root), (Size { 100, 75 }));
}

} // namespace
} // namespace gui
