// Lays out random small trees with our flexbox so that compare.mjs can lay the same trees
// out with an independent engine and list where the two disagree.
//
//   flexbox_oracle generate SEED COUNT   one tree per line, with our boxes
//   flexbox_oracle layout                reads trees (one per line), answers our boxes
//
// A tree is {"avail":[w,h],"root":NODE}; a node holds only what differs from the
// default style (the keys are read in `style_of`), plus "children" or "measure". Boxes
// are [x, y, width, height] relative to the root, one per node in depth-first order.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/layout.h"

using nlohmann::json;

namespace {

// "auto" (or nothing), a number of px, or "N%".
gui::Dimension dimension_of(const json& value)
{
    if (value.is_number())
        return gui::Dimension::pixels(value.get<float>());
    if (value.is_string()) {
        // "35%" becomes the fraction 0.35, as stof stops reading at the percent sign. Text without
        // a percent sign, such as "auto", falls through to automatic.
        auto text = value.get<std::string>();
        if (!text.empty() && text.back() == '%')
            return gui::Dimension::fraction(std::stof(text) / 100);
    }
    return gui::Dimension::automatic();
}

// Any name not listed gives Stretch, the same value style_of asks for when the key is absent, so
// an unknown name raises no error.
gui::Align align_of(const std::string& name)
{
    if (name == "start")
        return gui::Align::Start;
    if (name == "center")
        return gui::Align::Center;
    if (name == "end")
        return gui::Align::End;
    return gui::Align::Stretch;
}

// Start doubles as the answer for an absent key and for an unknown name.
gui::Justify justify_of(const std::string& name)
{
    if (name == "center")
        return gui::Justify::Center;
    if (name == "end")
        return gui::Justify::End;
    if (name == "space-between")
        return gui::Justify::SpaceBetween;
    if (name == "space-around")
        return gui::Justify::SpaceAround;
    if (name == "space-evenly")
        return gui::Justify::SpaceEvenly;
    return gui::Justify::Start;
}

gui::AlignContent content_of(const std::string& name)
{
    if (name == "start")
        return gui::AlignContent::Start;
    if (name == "center")
        return gui::AlignContent::Center;
    if (name == "end")
        return gui::AlignContent::End;
    if (name == "space-between")
        return gui::AlignContent::SpaceBetween;
    if (name == "space-around")
        return gui::AlignContent::SpaceAround;
    if (name == "space-evenly")
        return gui::AlignContent::SpaceEvenly;
    return gui::AlignContent::Stretch;
}

// Edges are [top, right, bottom, left].
template<typename T, typename F> gui::Edges<T> edges_of(const json& node, const char* key, F convert)
{
    // Without the key the edges keep the defaults of gui::Edges. With it, the array must have all
    // four entries, since each is read without a check.
    gui::Edges<T> edges;
    if (!node.contains(key))
        return edges;
    const json& e = node[key];
    edges.top = convert(e[0]);
    edges.right = convert(e[1]);
    edges.bottom = convert(e[2]);
    edges.left = convert(e[3]);
    return edges;
}

// Fallbacks apply to absent keys only; a key that is present with the wrong JSON type makes the
// library throw. A new property has to be read here and written in Generator::node before it is
// tested.
gui::LayoutStyle style_of(const json& node)
{
    gui::LayoutStyle s;
    auto text = [&](const char* key, const char* fallback) { return node.value(key, std::string(fallback)); };
    auto dim = [&](const char* key) { return node.contains(key) ? dimension_of(node[key]) : gui::Dimension {}; };
    s.direction = text("dir", "column") == "row" ? gui::FlexDirection::Row : gui::FlexDirection::Column;
    s.wrap = node.value("wrap", false) ? gui::FlexWrap::Wrap : gui::FlexWrap::NoWrap;
    s.position = node.value("abs", false) ? gui::Position::Absolute : gui::Position::Relative;
    s.display = node.value("none", false) ? gui::Display::None : gui::Display::Flex;
    s.width = dim("w");
    s.height = dim("h");
    s.min_width = dim("minw");
    s.min_height = dim("minh");
    s.max_width = dim("maxw");
    s.max_height = dim("maxh");
    s.basis = dim("basis");
    // The gaps are assigned only when given, so an absent key leaves whatever LayoutStyle starts
    // with.
    if (node.contains("gapx"))
        s.gap_x = dimension_of(node["gapx"]);
    if (node.contains("gapy"))
        s.gap_y = dimension_of(node["gapy"]);
    s.padding = edges_of<gui::Dimension>(node, "pad", dimension_of);
    s.margin = edges_of<gui::Dimension>(node, "mar", dimension_of);
    s.inset = edges_of<gui::Dimension>(node, "ins", dimension_of);
    // Borders are plain pixel numbers. A percentage string would throw here, which is why the
    // generator asks for no percentages under "bor".
    s.border = edges_of<float>(node, "bor", [](const json& v) { return v.get<float>(); });
    s.grow = node.value("grow", 0.f);
    s.shrink = node.value("shrink", 1.f);
    s.align_items = align_of(text("items", "stretch"));
    // Set only when present, because a node with no "self" is not the same as one that asks for
    // "stretch" under a parent with other "items".
    if (node.contains("self"))
        s.align_self = align_of(node["self"].get<std::string>());
    s.justify = justify_of(text("justify", "start"));
    s.align_content = content_of(text("content", "stretch"));
    if (node.value("hidden", false))
        s.overflow_x = s.overflow_y = gui::Overflow::Hidden;
    return s;
}

// A text-like leaf: `n` words of `ww` px without spaces, lines `lh` px high, as many
// words to a line as fit (at least one).
gui::Size measure_text(int n, float ww, float lh, std::optional<float> known_width, gui::AvailableSpace avail)
{
    // A width already decided wins over the available space. Under min-content the limit of 0
    // forces one word per line, and in the remaining case it stays infinite and all words share
    // one line.
    float limit = INFINITY;
    if (known_width)
        limit = *known_width;
    else if (avail.kind == gui::AvailableSpace::Kind::Definite)
        limit = avail.value;
    else if (avail.kind == gui::AvailableSpace::Kind::MinContent)
        limit = 0;
    int per_line = n;
    // Needs n of at least 1, or the clamp range would be invalid. The small addition keeps
    // rounding from losing a word that fits exactly. With n = 8, ww = 20 and a limit of 70, three
    // words fit on a line.
    if (std::isfinite(limit))
        per_line = std::clamp(int(std::floor(limit / ww + 1e-4f)), 1, n);
    // Rounds up so that a partly filled last line counts: 8 words at 3 per line make (8 + 2) / 3 =
    // 3 lines.
    int lines = (n + per_line - 1) / per_line;
    return { known_width.value_or(float(per_line) * ww), float(lines) * lh };
}

// Adds the children to the engine before their parent, because add_node takes their ids, yet
// appends ids to `order` with the parent first. The caller relies on that order to match boxes to
// nodes.
gui::LayoutId build(gui::LayoutEngine& engine, const json& node, std::vector<gui::LayoutId>& order)
{
    gui::LayoutStyle style = style_of(node);
    // A measured node is a leaf: it returns from this branch and any "children" it has are not
    // read.
    if (node.contains("measure")) {
        const json& m = node["measure"];
        gui::LayoutId id;
        if (m.value("kind", "") == "text") {
            int n = m.value("n", 1);
            float ww = m.value("ww", 10.f), lh = m.value("lh", 10.f);
            // The numbers are captured by copy, as the engine calls this function during compute,
            // when these locals are gone.
            id = engine.add_measured(
                style, [=](auto kw, auto, gui::AvailableSpace aw, auto) { return measure_text(n, ww, lh, kw, aw); });
        } else {
            gui::Size size { m.value("w", 0.f), m.value("h", 0.f) };
            id = engine.add_measured(style, [size](auto kw, auto kh, auto, auto) {
                return gui::Size { kw.value_or(size.width), kh.value_or(size.height) };
            });
        }
        order.push_back(id);
        return id;
    }
    // Descendants are gathered in `below` until the parent's own id is known. For a root with
    // children A and C, where A holds B, `below` ends as A, B, C and `order` becomes root, A, B,
    // C.
    std::vector<gui::LayoutId> children, below;
    for (const json& child : node.value("children", json::array()))
        children.push_back(build(engine, child, below));
    gui::LayoutId id = engine.add_node(style, children);
    order.push_back(id);
    order.insert(order.end(), below.begin(), below.end());
    return id;
}

json layout(const json& tree)
{
    // A new engine for each tree keeps nodes of one tree from reaching the next. Bounds are read
    // only after compute has run.
    gui::LayoutEngine engine;
    std::vector<gui::LayoutId> order;
    gui::LayoutId root = build(engine, tree["root"], order);
    engine.compute(root, { tree["avail"][0].get<float>(), tree["avail"][1].get<float>() });
    json boxes = json::array();
    for (gui::LayoutId id : order) {
        gui::Bounds b = engine.bounds(id);
        boxes.push_back({ b.origin.x, b.origin.y, b.size.width, b.size.height });
    }
    return boxes;
}

// Random trees: small, with most properties at their defaults so that each
// disagreement shrinks to a readable case.
class Generator {
public:
    // A seed repeats its trees with the same standard library; the distributions are not fixed by
    // the C++ standard, so another library may draw different ones.
    explicit Generator(unsigned seed)
        : rng_(seed)
    {
    }

    json tree()
    {
        json root = node(0);
        // These keys are dropped after the node is drawn, so the random sequence stays the same
        // whether or not they were present. Erasing an absent key does nothing. "w" and "h" stay,
        // so a root can still have a size of its own.
        root.erase("abs");
        root.erase("mar");
        root.erase("ins");
        root.erase("minw");
        root.erase("minh");
        root.erase("maxw");
        root.erase("maxh");
        root.erase("none");
        return { { "avail", { pick(100, 400), pick(100, 400) } }, { "root", root } };
    }

private:
    // Each draw advances the shared rng_, so adding, removing or moving a call changes what a
    // given seed produces from there on.
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // Both ends are included.
    int pick(int lo, int hi) { return std::uniform_int_distribution(lo, hi)(rng_); }
    // A value listed twice is twice as likely, and the list must not be empty.
    template<typename T> T one_of(std::initializer_list<T> values)
    {
        return *(values.begin() + pick(0, int(values.size()) - 1));
    }

    json length(int max_px)
    {
        // A quarter of the lengths are percentages in steps of 5 from 0% to 100%; the rest are
        // whole pixels from 0 to max_px.
        if (chance(0.25))
            return std::to_string(5 * pick(0, 20)) + "%";
        return pick(0, max_px);
    }
    void maybe(json& node, const char* key, double p, int max_px)
    {
        if (chance(p))
            node[key] = length(max_px);
    }
    void maybe_edges(json& node, const char* key, double p, int max_px, bool percent)
    {
        if (!chance(p))
            return;
        // Each edge is 0 half of the time. With percentages allowed, about one edge in ten is 1%
        // to 10% and four in ten are pixels.
        json e = json::array();
        for (int i = 0; i < 4; ++i) {
            if (!chance(0.5))
                e.push_back(0);
            else if (percent && chance(0.2))
                e.push_back(std::to_string(pick(1, 10)) + "%");
            else
                e.push_back(pick(1, max_px));
        }
        node[key] = e;
    }

    json node(int depth)
    {
        json n = json::object();
        if (chance(0.5))
            n["dir"] = "row";
        if (chance(0.2))
            n["wrap"] = true;
        maybe(n, "w", 0.4, 200);
        maybe(n, "h", 0.4, 200);
        maybe(n, "minw", 0.1, 150);
        maybe(n, "minh", 0.1, 150);
        maybe(n, "maxw", 0.1, 250);
        maybe(n, "maxh", 0.1, 250);
        maybe_edges(n, "pad", 0.3, 20, true);
        maybe_edges(n, "bor", 0.15, 6, false);
        maybe_edges(n, "mar", 0.2, 15, true);
        if (chance(0.2))
            n["gapx"] = pick(0, 12);
        if (chance(0.2))
            n["gapy"] = pick(0, 12);
        if (chance(0.3))
            n["grow"] = one_of({ 1, 1, 2, 3 });
        // Half of the drawn values are 0. The value 1 is not listed because it is what style_of
        // assumes without the key.
        if (chance(0.2))
            n["shrink"] = one_of({ 0, 0, 2, 3 });
        maybe(n, "basis", 0.2, 150);
        if (chance(0.4))
            n["items"] = one_of({ "start", "center", "end" });
        if (chance(0.2))
            n["self"] = one_of({ "start", "center", "end", "stretch" });
        if (chance(0.4))
            n["justify"] = one_of({ "center", "end", "space-between", "space-around", "space-evenly" });
        if (chance(0.3))
            n["content"] = one_of({ "start", "center", "end", "space-between", "space-around", "space-evenly" });
        if (chance(0.08))
            n["hidden"] = true;
        if (chance(0.03))
            n["none"] = true;
        if (depth > 0 && chance(0.12)) {
            n["abs"] = true;
            if (chance(0.6)) {
                // Each side is a length up to 60 px, a percentage or "auto", so opposite sides can
                // both be set, or neither.
                json ins = json::array();
                for (int i = 0; i < 4; ++i)
                    ins.push_back(chance(0.4) ? length(60) : json("auto"));
                n["ins"] = ins;
            }
        } else if (depth > 0 && chance(0.08)) {
            // Nodes that stay in the flow get small pixel offsets here, negative ones included, on
            // about a third of the sides.
            json ins = json::array();
            for (int i = 0; i < 4; ++i)
                ins.push_back(chance(0.3) ? json(pick(-20, 20)) : json("auto"));
            n["ins"] = ins;
        }
        // The root gets 1 to 4 children, depth 1 up to 3, depth 2 up to 2 and depth 3 none, which
        // ends the recursion and limits a tree to 1 + 4 + 12 + 24 = 41 nodes.
        int children = depth >= 3 ? 0 : pick(depth == 0 ? 1 : 0, 4 - depth);
        // Of the nodes without children about 35% get a fixed size, 23% act as text and 42% stay
        // empty boxes. Nodes with children never get "measure", since build would then skip the
        // children.
        if (children == 0) {
            if (chance(0.35))
                n["measure"] = { { "kind", "fixed" }, { "w", pick(0, 120) }, { "h", pick(0, 80) } };
            else if (chance(0.35))
                n["measure"]
                    = { { "kind", "text" }, { "n", pick(1, 8) }, { "ww", pick(5, 40) }, { "lh", pick(5, 20) } };
            return n;
        }
        json kids = json::array();
        for (int i = 0; i < children; ++i)
            kids.push_back(node(depth + 1));
        n["children"] = kids;
        return n;
    }

    std::mt19937 rng_;
};

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
        Generator generator(unsigned(std::stoul(argv[2])));
        long count = std::stol(argv[3]);
        for (long i = 0; i < count; ++i) {
            json tree = generator.tree();
            // The boxes are stored in the tree itself, so one output line carries both the input
            // and our answer.
            tree["ours"] = layout(tree);
            std::cout << tree.dump() << '\n';
        }
        return 0;
    }
    if (mode == "layout") {
        for (std::string line; std::getline(std::cin, line);) {
            // Parsing without exceptions yields a discarded value for a bad line. It is answered
            // with null, so answers still match the input line for line.
            json tree = json::parse(line, nullptr, false);
            // endl flushes every answer, so a caller that waits for one before sending the next
            // tree is not left waiting.
            std::cout << (tree.is_discarded() ? json(nullptr) : layout(tree)).dump() << std::endl;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: flexbox_oracle generate SEED COUNT | flexbox_oracle layout\n");
    return 2;
}
