/*
 * Checks the flex layout engine by laying out small trees and comparing the resulting boxes with
 * positions and sizes worked out by hand. Style helpers and node makers compose a tree of plain
 * values, which `build` turns into engine nodes children first, while recording their ids parent
 * first. Most tests are tables of such trees that go through `expect_boxes`, which runs each tree
 * in an engine of its own and reads the bounds back in the recorded order. The tests for repeated
 * measuring and for scroll extent drive the engine directly, because they check a call count and a
 * content size.
 */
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
    // Holds word widths only. Splitting with `>>` drops repeated, leading and trailing spaces, so
    // a gap between two words on a line counts as one 10 px space.
    std::vector<float> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(10.f * float(w.size()));
    // A side the parent has fixed wins over the space offered. Without either, as in a max-content
    // probe, the limit stays so large that everything lands on one line; a min-content probe uses
    // 0, which puts each word on its own line and so yields the longest word.
    float limit = 1e9f;
    if (known_width)
        limit = *known_width;
    else if (avail.kind == AvailableSpace::Kind::Definite)
        limit = avail.value;
    else if (avail.kind == AvailableSpace::Kind::MinContent)
        limit = 0;
    // A negative `line` means that no line has been started. Since a word is at least 10 px wide,
    // a started line can't be mistaken for that state.
    float width = 0, line = -1;
    int lines = 0;
    for (float w : words) {
        // The first word is placed even if it is wider than the limit, so words overflow and are
        // never split. The comparison is strict, so a line that fits exactly is kept: "aaaa bbbb"
        // is 40 + 10 + 40 = 90 and stays whole at a limit of 90.
        if (line < 0 || line + 10 + w > limit) {
            // The line being closed may be the widest one, so it is recorded before `line` is
            // overwritten. With "aaaa bbbbbbbb" and a limit of 20 this records 40, and the last
            // line of 80 is taken into account after the loop.
            if (line >= 0)
                width = std::max(width, line);
            line = w;
            ++lines;
        } else {
            line += 10 + w;
        }
    }
    // The last line is never closed inside the loop. For a text without words `line` is still -1
    // here, and the maximum keeps the width at 0.
    width = std::max(width, line);
    // A fixed width is returned unchanged, even if the words are narrower or wider; it only
    // influences the line count. A text without words still has the height of one line, 10.
    return { known_width.value_or(std::max(0.f, width)), 10.f * float(std::max(1, lines)) };
}

// Describes one tree node as a plain value. A node with `fixed` or `words` becomes a measured leaf
// and its `children` are ignored; with neither it becomes a flex container, possibly an empty one.
// The makers below initialise it by position, so the order of the fields matters.
struct Node {
    LayoutStyle style;
    std::vector<Node> children;
    std::optional<Size> fixed; // a leaf with this content size
    std::optional<std::string> words; // a text-like leaf
};

// Has to set the direction because a default style is a column. Everything else stays at its
// default, including the Stretch alignment that makes auto-height items in many cases as tall as
// their row.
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
// Takes a percentage as written in CSS and stores the fraction that `Dimension` expects: 25
// becomes 0.25.
Dimension pct(float v)
{
    return Dimension::fraction(v / 100);
}
Node box(LayoutStyle s, std::vector<Node> children = {})
{
    return { s, std::move(children), {}, {} };
}
// The given size is that of the content, so padding and border in the style come on top of it, and
// stretching, growing or a size in the style can override it.
Node leaf(float w, float h, LayoutStyle s = {})
{
    return { s, {}, Size { w, h }, {} };
}
Node words(std::string text, LayoutStyle s = {})
{
    return { s, {}, {}, std::move(text) };
}
// Works on a copy, so a shared base such as `fill_row` can be varied inside a table without
// affecting the other cases.
template<typename F> LayoutStyle with(LayoutStyle s, F f)
{
    f(s);
    return s;
}
// Sets border-box sizes and leaves `shrink` at 1. On a flex item they are therefore a starting
// point and not a guarantee: two items of 150 and 100 in a 200 px row end up 120 and 80 wide.
LayoutStyle sized(LayoutStyle s, float w, float h)
{
    s.width = px(w);
    s.height = px(h);
    return s;
}

// Adds `node` and everything below it to the engine and appends the ids to `order` depth first,
// each parent before its children. The position in `order` is what ties an engine node to its
// entry in `Case::expected`.
LayoutId build(LayoutEngine& engine, const Node& node, std::vector<LayoutId>& order)
{
    if (node.fixed) {
        // Copied into the callback because the engine calls it during layout, when the tree may be
        // gone: the scroll test passes a temporary tree that is destroyed before `compute` runs.
        // The text of a word leaf is copied for the same reason.
        Size size = *node.fixed;
        LayoutId id = engine.add_measured(node.style, [size](auto kw, auto kh, auto, auto) {
            // A side fixed by the parent replaces the natural one, which is how a 50 by 20 leaf
            // stretched in a 100 px high row reports 50 by 100.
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
    // The engine needs the ids of the children before it can create their parent, but the parent
    // has to come first in `order`. The ids of the descendants wait here until the parent's own id
    // has been appended.
    std::vector<LayoutId> child_order;
    for (const auto& child : node.children)
        child_ids.push_back(build(engine, child, child_order));
    LayoutId id = engine.add_node(node.style, child_ids);
    order.push_back(id);
    order.insert(order.end(), child_order.begin(), child_order.end());
    return id;
}

// One row of a table. The root is left out of `expected`, but every other node needs an entry,
// including hidden ones, whose box is all zeros. Positions are relative to the root, not to the
// parent.
struct Case {
    const char* name;
    Node root;
    Size available;
    std::vector<Bounds> expected; // every node after the root, depth first
};

// Builds and checks the cases one after another. A fresh engine for each keeps nodes and cached
// answers of one case out of the next.
void expect_boxes(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        LayoutEngine engine;
        std::vector<LayoutId> order;
        LayoutId root = build(engine, c.root, order);
        engine.compute(root, c.available);
        // Guards the indexing below. A failed ASSERT returns from this function, so the cases
        // after a row with the wrong number of boxes don't run, whereas a wrong coordinate is
        // reported and checking goes on.
        ASSERT_EQ(order.size(), c.expected.size() + 1) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Index 0 is the root, so the node number in a failure message counts from 1 for the
            // first node after it, in depth-first order.
            Bounds got = engine.bounds(order[i + 1]);
            const Bounds& want = c.expected[i];
            // The tolerance lets expected values be rounded to two decimals, such as 18.33 for 55
            // / 3.
            EXPECT_NEAR(got.origin.x, want.origin.x, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.origin.y, want.origin.y, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.size.width, want.size.width, 0.01) << c.name << " node " << i + 1;
            EXPECT_NEAR(got.size.height, want.size.height, 0.01) << c.name << " node " << i + 1;
        }
    }
}

// Covers the basic rules one at a time: growing, shrinking, minimum and maximum sizes,
// percentages, absolute children, justification and alignment. An item that hits a limit is fixed
// there and the others share what is left. Two 150 px items in a 200 px row would shrink to 100
// each, but if one has a min width of 140 it stops there and the other gets 60.
TEST(FlexLayout, BoxesFollowCssRules)
{
    // Both containers are 200 by 100, so free space can be worked out by hand. Growing from
    // content, for example, items of 50 and 30 leave 120 free, 60 for each, which gives 110 and
    // 90.
    const LayoutStyle fill = sized(col(), 200, 100);
    const LayoutStyle fill_row = sized(row(), 200, 100);
    // For the automatic minimum, the text has basis 0 beside a rigid 180 px item, so growing
    // offers it only 20 px. Its longest word holds it at 80 and pushes the neighbour beyond the
    // edge; `min_width` 0 or hidden overflow lifts that floor. In the overflow cases the free
    // space is negative: two rigid 150 px items spaced around in 200 px start at -100 / 2 = -50,
    // while space-between falls back to the start.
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
        {"overflowing items spaced around are centred", box(with(fill_row, [](auto& s) { s.justify = Justify::SpaceAround; }), {leaf(150, 10, with(row(), [](auto& s) { s.shrink = 0; })), leaf(150, 10, with(row(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(-50, 0, 150, 100), bounds(100, 0, 150, 100)}},
        {"overflowing items spaced evenly are centred", box(with(fill, [](auto& s) { s.justify = Justify::SpaceEvenly; }), {leaf(10, 160, with(col(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(0, -30, 200, 160)}},
        {"overflowing items spaced between start at the start", box(with(fill_row, [](auto& s) { s.justify = Justify::SpaceBetween; }), {leaf(150, 10, with(row(), [](auto& s) { s.shrink = 0; })), leaf(150, 10, with(row(), [](auto& s) { s.shrink = 0; }))}), {200, 100},
         {bounds(0, 0, 150, 100), bounds(150, 0, 150, 100)}},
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
    expect_boxes(cases);
}

// Padding and border are a floor under each way a size can come about: a given size, shrinking, a
// zero basis, stretching, a maximum and opposing insets. Where the floor stops an item from
// shrinking, its siblings have to absorb the difference.
TEST(FlexLayout, BoxesAreNeverSmallerThanTheirPaddingAndBorder)
{
    // Takes the sides in the CSS order top, right, bottom, left, which is also the order in which
    // `Edges` is filled throughout these tables.
    auto padded = [](LayoutStyle s, float top, float right, float bottom, float left) {
        s.padding = { px(top), px(right), px(bottom), px(left) };
        return s;
    };
    const std::vector<Case> cases = {
        { "zero height keeps the top padding",
            box(sized(col(), 200, 300), { box(padded(with(col(), [](auto& s) { s.height = px(0); }), 10, 0, 0, 0)) }),
            { 200, 300 }, { bounds(0, 0, 200, 10) } },
        { "shrinking stops at the right padding",
            box(sized(row(), 100, 300),
                { box(padded(row(), 0, 20, 0, 0)), box(with(row(), [](auto& s) { s.basis = px(200); })) }),
            { 100, 300 }, { bounds(0, 0, 20, 300), bounds(20, 0, 80, 300) } },
        { "min-height 0 still keeps the bottom padding",
            box(sized(col(), 200, 50),
                { box(padded(with(col(),
                                 [](auto& s) {
                                     s.height = px(100);
                                     // An explicit 0 replaces the automatic minimum but not the
                                     // padding floor. The first box stops at its 30 px of bottom
                                     // padding, which leaves 20 of the 50 px for the second.
                                     s.min_height = px(0);
                                 }),
                      0, 0, 30, 0)),
                    box(with(col(),
                        [](auto& s) {
                            s.height = px(100);
                            s.min_height = px(0);
                        })) }),
            { 200, 50 }, { bounds(0, 0, 200, 30), bounds(0, 30, 200, 20) } },
        { "a basis below the padding grows from the padding",
            box(sized(row(), 200, 100),
                { box(with(padded(row(), 0, 0, 0, 20),
                      [](auto& s) {
                          // The zero basis is raised to the 20 px of left padding before free
                          // space is counted. That leaves 180, or 90 for each box, and gives 110
                          // and 90 instead of 100 and 100.
                          s.basis = px(0);
                          s.grow = 1;
                      })),
                    box(with(row(),
                        [](auto& s) {
                            s.basis = px(0);
                            s.grow = 1;
                        })) }),
            { 200, 100 }, { bounds(0, 0, 110, 100), bounds(110, 0, 90, 100) } },
        { "stretched into a zero-height row", box(sized(row(), 200, 0), { box(padded(row(), 6, 0, 4, 0)) }), { 200, 0 },
            { bounds(0, 0, 0, 10) } },
        { "given width below the padding and border",
            box(with(sized(col(), 200, 100), [](auto& s) { s.align_items = Align::Start; }),
                { box(with(padded(col(), 0, 10, 0, 10),
                    [](auto& s) {
                        // Horizontally, 10 + 10 of padding and 3 + 2 of border raise the width
                        // from 5 to 25. There is no vertical padding or border, so the height of 5
                        // stands.
                        s.width = px(5);
                        s.height = px(5);
                        s.border = { 0, 3, 0, 2 };
                    })) }),
            { 200, 100 }, { bounds(0, 0, 25, 5) } },
        { "maximum below the padding",
            box(with(sized(col(), 200, 100), [](auto& s) { s.align_items = Align::Start; }),
                { leaf(40, 10, with(padded(col(), 0, 10, 0, 10), [](auto& s) { s.max_width = px(5); })) }),
            { 200, 100 }, { bounds(0, 0, 20, 10) } },
        { "absolute box squeezed by its insets",
            box(sized(col(), 100, 100),
                { box(with(padded(col(), 4, 4, 4, 4),
                    [](auto& s) {
                        s.position = Position::Absolute;
                        // The insets leave 100 - 50 - 60 = -10 px on both axes, so the size falls
                        // back to the padding, 4 + 4 = 8. The left and top insets decide the
                        // position, and the box overlaps the area the right and bottom insets
                        // would keep free.
                        s.inset = { px(50), px(60), px(60), px(50) };
                    })) }),
            { 100, 100 }, { bounds(50, 50, 8, 8) } },
    };
    expect_boxes(cases);
}

// An absolute child takes its position on an axis without insets from the container's justify and
// align settings, as if it were the only item. With a single item, space-between therefore acts as
// start, and space-around and space-evenly act as centre.
TEST(FlexLayout, AbsoluteChildWithoutInsetsSitsWhereItWouldAsTheOnlyItem)
{
    // Overwrites the size of the style it is given. A case that needs another height must apply it
    // to the result, as the one with a height of 10 does, where the 20 px child starts at (10 -
    // 20) / 2 = -5.
    auto container = [](LayoutStyle s, Justify justify, Align align) {
        s = sized(s, 400, 300);
        s.justify = justify;
        s.align_items = align;
        return s;
    };
    auto absolute = [](LayoutStyle s = col()) {
        s.position = Position::Absolute;
        return s;
    };
    // Always 40 by 20, so in the plain 400 by 300 container centring puts it at 180, 140 and the
    // far corner is 360, 280.
    auto child = [&](LayoutStyle s = col()) { return leaf(40, 20, absolute(s)); };
    // Each axis is decided separately. With only a right inset of 7 the child sits at 400 - 7 - 40
    // = 353 and is still centred vertically at 140.
    const std::vector<Case> cases = {
        { "column centred both ways", box(container(col(), Justify::Center, Align::Center), { child() }), { 400, 300 },
            { bounds(180, 140, 40, 20) } },
        { "row at the end both ways", box(container(row(), Justify::End, Align::End), { child() }), { 400, 300 },
            { bounds(360, 280, 40, 20) } },
        { "stretch places at the start", box(container(row(), Justify::Start, Align::Stretch), { child() }),
            { 400, 300 }, { bounds(0, 0, 40, 20) } },
        { "space-between as start", box(container(row(), Justify::SpaceBetween, Align::Center), { child() }),
            { 400, 300 }, { bounds(0, 140, 40, 20) } },
        { "space-around as centre", box(container(row(), Justify::SpaceAround, Align::Start), { child() }),
            { 400, 300 }, { bounds(180, 0, 40, 20) } },
        { "space-evenly as centre", box(container(col(), Justify::SpaceEvenly, Align::End), { child() }), { 400, 300 },
            { bounds(360, 140, 40, 20) } },
        { "space-around centres a child larger than the container",
            box(with(container(col(), Justify::SpaceAround, Align::Start), [](auto& s) { s.height = px(10); }),
                { child() }),
            { 400, 300 }, { bounds(0, -5, 40, 20) } },
        { "align-self wins over align-items",
            box(container(col(), Justify::Start, Align::Center),
                { child(with(col(), [](auto& s) { s.align_self = Align::End; })) }),
            { 400, 300 }, { bounds(360, 0, 40, 20) } },
        { "inside the padding and border",
            box(with(container(col(), Justify::End, Align::End),
                    [](auto& s) {
                        // All eight values differ, so mixing up two sides shows in the result. The
                        // static position lies inside the padding: x is 400 - 2 - 20 - 40 = 338
                        // and y is 300 - 3 - 30 - 20 = 247.
                        s.padding = { px(10), px(20), px(30), px(40) };
                        s.border = { 1, 2, 3, 4 };
                    }),
                { child() }),
            { 400, 300 }, { bounds(400 - 2 - 20 - 40, 300 - 3 - 30 - 20, 40, 20) } },
        { "margins count as part of the box",
            box(container(row(), Justify::Center, Align::End),
                { child(with(col(),
                    [](auto& s) {
                        // The margin box is what gets aligned. It is 10 + 40 = 50 wide, so
                        // centring starts it at 175 and the box itself at 185; at the bottom the 6
                        // px margin gives 300 - 6 - 20 = 274.
                        s.margin = { px(0), px(0), px(6), px(10) };
                    })) }),
            { 400, 300 }, { bounds(185, 274, 40, 20) } },
        { "an inset on one axis keeps the other static",
            box(container(row(), Justify::Center, Align::Center),
                { child(with(col(), [](auto& s) { s.inset.top = px(5); })),
                    child(with(col(), [](auto& s) { s.inset.right = px(7); })) }),
            { 400, 300 }, { bounds(180, 5, 40, 20), bounds(353, 140, 40, 20) } },
        { "lines of a wrapping row place it by align-content",
            box(with(container(row(), Justify::End, Align::Start),
                    [](auto& s) {
                        s.wrap = FlexWrap::Wrap;
                        // Only a wrapping container positions its lines by align-content. The
                        // child's line is 20 high and centred at 140, and aligning the child to
                        // the start of that line keeps it there and not at 0.
                        s.align_content = AlignContent::Center;
                    }),
                { child() }),
            { 400, 300 }, { bounds(360, 140, 40, 20) } },
        { "content-sized absolute child",
            box(container(col(), Justify::Center, Align::Center), { words("aaaa bb", absolute()) }), { 400, 300 },
            { bounds(165, 145, 70, 10) } },
    };
    expect_boxes(cases);
}

// An auto-width item that isn't stretched is as wide as its content wants, limited by the space
// offered, but not below its min-content width. Two texts of 130 and 50 in a 60 px column make a
// row of 100, because their longest words need 80 + 20.
TEST(FlexLayout, ItemsThatDoNotStretchAreSizedToFitTheirContent)
{
    // Turns off stretching, which would otherwise give the children the column's full width and
    // hide their fitted size.
    auto starts = [](LayoutStyle s) {
        s.align_items = Align::Start;
        return s;
    };
    // Once the width is fixed, the content is laid out again inside it. "aa bb cc" makes its
    // column 80 wide, a text width of 50 % then resolves to 40, and there each word needs its own
    // line, which gives a height of 30.
    const std::vector<Case> cases = {
        { "a row never narrower than an item that cannot shrink",
            box(starts(sized(col(), 150, 100)),
                { box(row(), { leaf(200, 10, with(row(), [](auto& s) { s.shrink = 0; })) }) }),
            { 150, 100 }, { bounds(0, 0, 200, 10), bounds(0, 0, 200, 10) } },
        { "a centred row overflows both sides",
            box(with(sized(col(), 150, 100), [](auto& s) { s.align_items = Align::Center; }),
                { box(row(), { leaf(200, 10, with(row(), [](auto& s) { s.shrink = 0; })) }) }),
            { 150, 100 }, { bounds(-25, 0, 200, 10), bounds(-25, 0, 200, 10) } },
        { "an auto width counts the content, not a zero basis",
            box(starts(sized(col(), 300, 100)),
                { box(row(),
                    { leaf(100, 10,
                        with(row(),
                            [](auto& s) {
                                // The basis matters only when the row hands out its space, not
                                // when it works out its own width. The row is 100 wide from the
                                // leaf's content, and the leaf then grows from 0 back to 100.
                                s.basis = px(0);
                                s.grow = 1;
                            })) }) }),
            { 300, 100 }, { bounds(0, 0, 100, 10), bounds(0, 0, 100, 10) } },
        { "squeezed to the longest words",
            box(starts(sized(col(), 60, 100)), { box(row(), { words("aaaa bbbbbbbb"), words("cc dd") }) }), { 60, 100 },
            { bounds(0, 0, 100, 20), bounds(0, 0, 80, 20), bounds(80, 0, 20, 20) } },
        { "a nested row shrinks to its min-content",
            box(starts(sized(row(), 100, 100)),
                { box(row(), { words("aaaa bbbb") }), leaf(60, 10, with(row(), [](auto& s) { s.shrink = 0; })) }),
            { 100, 100 }, { bounds(0, 0, 40, 20), bounds(0, 0, 40, 20), bounds(40, 0, 60, 10) } },
        { "a maximum width rewraps the text",
            box(starts(sized(col(), 200, 100)),
                { words("aaaa bbbb cccc", with(col(), [](auto& s) { s.max_width = px(90); })) }),
            { 200, 100 }, { bounds(0, 0, 90, 20) } },
        { "a column narrowed by its maximum lays its items out at that width",
            box(starts(sized(col(), 200, 100)),
                { box(with(col(), [](auto& s) { s.max_width = px(60); }), { words("aaaa bbbb") }) }),
            { 200, 100 }, { bounds(0, 0, 60, 20), bounds(0, 0, 60, 20) } },
        { "percentages inside resolve against the fitted width",
            box(starts(sized(col(), 200, 100)),
                { box(col(), { words("aa bb cc", with(col(), [](auto& s) { s.width = pct(50); })) }) }),
            { 200, 100 }, { bounds(0, 0, 80, 30), bounds(0, 0, 40, 30) } },
        { "an auto-width column takes its widest row",
            box(starts(sized(col(), 100, 100)),
                { box(col(),
                    { box(row(), { leaf(200, 10, with(row(), [](auto& s) { s.shrink = 0; })) }), leaf(30, 10) }) }),
            { 100, 100 },
            { bounds(0, 0, 200, 20), bounds(0, 0, 200, 10), bounds(0, 0, 200, 10), bounds(0, 10, 200, 10) } },
    };
    expect_boxes(cases);
}

// Items fill a line until the next one, gap included, would go past the container's main size;
// align-content then distributes the spare cross space among the lines. Growing is done per line,
// so a lone item on the last line can take the full width.
TEST(FlexLayout, WrappingBoxesBreakIntoLines)
{
    // `gap_x` always separates horizontally, whatever the direction. In a row it lies between
    // items, but in a wrapping column it lies between lines: two columns of 30 with a gap of 6 are
    // 66 wide.
    auto wrapping = [](LayoutStyle s, float gap_x, float gap_y) {
        s.wrap = FlexWrap::Wrap;
        s.gap_x = px(gap_x);
        s.gap_y = px(gap_y);
        return s;
    };
    auto content = [](LayoutStyle s, AlignContent align) {
        s.align_content = align;
        return s;
    };
    const LayoutStyle lines = wrapping(sized(row(), 200, 100), 10, 5);
    // Two of these take 80 + 10 + 80 = 170, and the third would need 260 of the 200 px, so it
    // wraps. The lines are 20 + 5 + 20 = 45 high, which leaves 55 px spare for align-content.
    const std::vector<Node> three = { leaf(80, 20), leaf(80, 20), leaf(80, 20) };
    // The 55 px become 27.5 more height per line when stretched, 55 / 4 = 13.75 above the first
    // line for space-around, and 55 / 3 = 18.33 for space-evenly. Spacing is added to the 5 px gap
    // and doesn't replace it: around, the second line is at 13.75 + 20 + 5 + 27.5 = 66.25.
    const std::vector<Case> cases = {
        { "lines start at the top with gaps", box(content(lines, AlignContent::Start), three), { 200, 100 },
            { bounds(0, 0, 80, 20), bounds(90, 0, 80, 20), bounds(0, 25, 80, 20) } },
        { "items that fit exactly stay on one line",
            box(content(lines, AlignContent::Start), { leaf(60, 20), leaf(60, 20), leaf(60, 20) }), { 200, 100 },
            { bounds(0, 0, 60, 20), bounds(70, 0, 60, 20), bounds(140, 0, 60, 20) } },
        { "stretched lines share the spare height", box(lines, three), { 200, 100 },
            { bounds(0, 0, 80, 47.5), bounds(90, 0, 80, 47.5), bounds(0, 52.5, 80, 47.5) } },
        { "lines centred", box(content(lines, AlignContent::Center), three), { 200, 100 },
            { bounds(0, 27.5, 80, 20), bounds(90, 27.5, 80, 20), bounds(0, 52.5, 80, 20) } },
        { "lines at the end", box(content(lines, AlignContent::End), three), { 200, 100 },
            { bounds(0, 55, 80, 20), bounds(90, 55, 80, 20), bounds(0, 80, 80, 20) } },
        { "lines spaced between", box(content(lines, AlignContent::SpaceBetween), three), { 200, 100 },
            { bounds(0, 0, 80, 20), bounds(90, 0, 80, 20), bounds(0, 80, 80, 20) } },
        { "lines spaced around", box(content(lines, AlignContent::SpaceAround), three), { 200, 100 },
            { bounds(0, 13.75, 80, 20), bounds(90, 13.75, 80, 20), bounds(0, 66.25, 80, 20) } },
        { "lines spaced evenly", box(content(lines, AlignContent::SpaceEvenly), three), { 200, 100 },
            { bounds(0, 18.33, 80, 20), bounds(90, 18.33, 80, 20), bounds(0, 61.67, 80, 20) } },
        { "overflowing lines spaced around are centred",
            box(content(lines, AlignContent::SpaceAround), { leaf(80, 60), leaf(80, 60), leaf(80, 60) }), { 200, 100 },
            { bounds(0, -12.5, 80, 60), bounds(90, -12.5, 80, 60), bounds(0, 52.5, 80, 60) } },
        { "items align inside their line",
            box(with(content(lines, AlignContent::Start), [](auto& s) { s.align_items = Align::Center; }),
                { leaf(80, 10), leaf(80, 30), leaf(80, 20) }),
            { 200, 100 }, { bounds(0, 10, 80, 10), bounds(90, 0, 80, 30), bounds(0, 35, 80, 20) } },
        { "each line grows on its own",
            box(content(lines, AlignContent::Start),
                { leaf(80, 20, with(row(), [](auto& s) { s.grow = 1; })),
                    leaf(80, 20, with(row(), [](auto& s) { s.grow = 1; })),
                    leaf(80, 20, with(row(), [](auto& s) { s.grow = 1; })) }),
            { 200, 100 }, { bounds(0, 0, 95, 20), bounds(105, 0, 95, 20), bounds(0, 25, 200, 20) } },
        { "an auto height adds up the lines",
            box(sized(col(), 200, 100),
                { box(wrapping(row(), 10, 4), { leaf(50, 10), leaf(50, 10), leaf(50, 10), leaf(50, 10) }) }),
            { 200, 100 },
            { bounds(0, 0, 200, 24), bounds(0, 0, 50, 10), bounds(60, 0, 50, 10), bounds(120, 0, 50, 10),
                bounds(0, 14, 50, 10) } },
        { "words wrap inside a fit-content row",
            box(with(sized(col(), 100, 100), [](auto& s) { s.align_items = Align::Start; }),
                { box(wrapping(row(), 0, 0), { words("aaaa"), words("bbbbbb"), words("cc") }) }),
            { 100, 100 },
            { bounds(0, 0, 100, 20), bounds(0, 0, 40, 10), bounds(40, 0, 60, 10), bounds(0, 10, 20, 10) } },
        { "a wrapping row is as narrow as its widest item",
            box(with(sized(col(), 30, 100), [](auto& s) { s.align_items = Align::Start; }),
                { box(wrapping(row(), 0, 0), { words("aaaa"), words("bbbbbb") }) }),
            { 30, 100 }, { bounds(0, 0, 60, 20), bounds(0, 0, 40, 10), bounds(0, 10, 60, 10) } },
        { "a column wraps at its maximum height",
            box(with(sized(row(), 200, 100), [](auto& s) { s.align_items = Align::Start; }),
                { box(with(wrapping(col(), 6, 0), [](auto& s) { s.max_height = px(50); }),
                    { leaf(30, 20), leaf(30, 20), leaf(30, 20) }) }),
            { 200, 100 },
            { bounds(0, 0, 66, 40), bounds(0, 0, 30, 20), bounds(0, 20, 30, 20), bounds(36, 0, 30, 20) } },
    };
    expect_boxes(cases);
}

// A parent asks its children again once its own size is known; the containing block it
// then gives resolves percentages only, so a child without any gets the answer it gave
// (a wrapping row of badges, each a box around a pill around its text, asked each text
// half as often again before).
TEST(FlexLayout, AChildWithoutPercentagesIsNotLaidOutAgainForANewContainingBlock)
{
    // Hides the outer `Case` within this test, since what is compared here is the number of
    // measure calls and not a list of boxes.
    struct Case {
        const char* name;
        LayoutStyle text;
        int measures; // of each text
    };
    LayoutStyle percent_text;
    // A percentage depends on the containing block, so an answer given for one block can't be
    // reused for another. That accounts for the third call per text.
    percent_text.max_width = pct(100);
    for (const Case& c : { Case { "plain text", {}, 2 }, Case { "text with a percentage", percent_text, 3 } }) {
        LayoutEngine engine;
        int measures = 0;
        LayoutStyle pill = row();
        pill.height = px(18);
        pill.padding = { px(0), px(8), px(0), px(8) };
        std::vector<LayoutId> badges;
        for (int i = 0; i < 10; ++i) {
            // The counter is captured by reference, so the calls for all ten texts add up in one
            // total.
            const LayoutId text = engine.add_measured(c.text, [&measures](auto kw, auto, AvailableSpace aw, auto) {
                ++measures;
                return measure_words("badge", kw, aw);
            });
            const LayoutId pill_id = engine.add_node(pill, std::span(&text, 1));
            // The extra column around each pill adds a level through which questions and reused
            // answers have to pass.
            badges.push_back(engine.add_node(col(), std::span(&pill_id, 1)));
        }
        LayoutStyle wrapping = row();
        wrapping.wrap = FlexWrap::Wrap;
        const LayoutId row_id = engine.add_node(wrapping, badges);
        const LayoutId root = engine.add_node(col(), std::span(&row_id, 1));
        // Only the width is fixed. Ten badges of 66 px don't fit into 300, so the row really has
        // to wrap, and its height follows from the lines.
        engine.measure(root, 300, std::nullopt);
        // The count is exact, so a change to how answers are cached or how often a parent asks
        // shows up here even if the boxes stay the same.
        EXPECT_EQ(measures, 10 * c.measures) << c.name;
        // The word is 5 * 10 = 50 wide and the pill adds 8 px of padding on both sides. This makes
        // sure that reusing answers didn't change the result.
        EXPECT_EQ(engine.bounds(badges.back()).size.width, 66.f) << c.name;
    }
}

// Relative insets shift a box after its place in the row has been settled, so the sibling stays at
// 50 even when the first box moves by 10.
TEST(FlexLayout, RelativeOffsetsMoveOnlyTheBoxItself)
{
    auto moved = [](Edges<Dimension> inset) {
        LayoutStyle s = row();
        s.inset = inset;
        return s;
    };
    // Stands for a side that isn't given. A 0 would count as an inset, and a left of 0 would win
    // over the right one and keep the box in place.
    const Dimension none = Dimension::automatic();
    const LayoutStyle fill_row = with(sized(row(), 200, 100), [](auto& s) { s.align_items = Align::Start; });
    // Left and top move the box forwards, right and bottom backwards, so a right of 10 gives x =
    // -10. Percentages use the matching side of the parent: 10 % is 20 across and 10 down.
    const std::vector<Case> cases = {
        { "left and top", box(fill_row, { leaf(50, 10, moved({ px(5), none, none, px(10) })), leaf(50, 10) }),
            { 200, 100 }, { bounds(10, 5, 50, 10), bounds(50, 0, 50, 10) } },
        { "right and bottom move back", box(fill_row, { leaf(50, 10, moved({ none, px(10), px(4), none })) }),
            { 200, 100 }, { bounds(-10, -4, 50, 10) } },
        { "left wins over right, top over bottom",
            box(fill_row, { leaf(50, 10, moved({ px(3), px(10), px(4), px(7) })) }), { 200, 100 },
            { bounds(7, 3, 50, 10) } },
        { "percentages of the parent's content box",
            box(fill_row, { leaf(50, 10, moved({ pct(10), none, none, pct(10) })) }), { 200, 100 },
            { bounds(20, 10, 50, 10) } },
    };
    expect_boxes(cases);
}

// The extent covers all the content, not just the visible box: children of 30 and 40 plus 5 px of
// bottom padding give 75 in a box 50 high. The width is 100 because the leaves are stretched to
// it.
TEST(FlexLayout, ScrollContainerReportsItsContentExtent)
{
    LayoutEngine engine;
    std::vector<LayoutId> order;
    LayoutStyle scroller = sized(col(), 100, 50);
    scroller.overflow_y = Overflow::Scroll;
    // Only the bottom is padded, to check that the space after the last child belongs to the
    // scrollable extent.
    scroller.padding.bottom = px(5);
    LayoutId root = build(engine, box(scroller, { leaf(10, 30), leaf(10, 40) }), order);
    engine.compute(root, { 100, 50 });
    EXPECT_EQ(engine.content_size(root), (Size { 100, 75 }));
}

} // namespace
} // namespace gui
