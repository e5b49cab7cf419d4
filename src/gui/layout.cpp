#include "gui/layout.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

namespace gui {

namespace {

// CSS: when min and max conflict, min wins.
float clamp_size(float value, std::optional<float> min, std::optional<float> max)
{
    if (max)
        value = std::min(value, *max);
    if (min)
        value = std::max(value, *min);
    return value;
}

std::optional<float> clamp_opt(std::optional<float> value, std::optional<float> min, std::optional<float> max)
{
    if (!value)
        return value;
    return clamp_size(*value, min, max);
}

float main_of(Size s, bool row)
{
    return row ? s.width : s.height;
}
float cross_of(Size s, bool row)
{
    return row ? s.height : s.width;
}

struct Spacing {
    float offset = 0, between = 0;
};

// Where the first of `count` boxes starts and the room added between them when `free`
// space is left; missing space is never handed out as negative room (spaced-around and
// spaced-evenly boxes that overflow are centred, spaced-between ones start at the start).
Spacing distribute(Justify justify, float free, std::size_t count)
{
    Spacing s;
    switch (justify) {
    case Justify::Start:
        break;
    case Justify::Center:
        s.offset = free / 2;
        break;
    case Justify::End:
        s.offset = free;
        break;
    case Justify::SpaceBetween:
        if (free > 0 && count > 1)
            s.between = free / float(count - 1);
        break;
    case Justify::SpaceAround:
        if (free > 0 && count > 0) {
            s.between = free / float(count);
            s.offset = s.between / 2;
        } else {
            s.offset = free / 2; // overflowing boxes are centred
        }
        break;
    case Justify::SpaceEvenly:
        if (free > 0 && count > 0) {
            s.between = free / float(count + 1);
            s.offset = s.between;
        } else {
            s.offset = free / 2;
        }
        break;
    }
    return s;
}

// Lines are distributed like items; stretched lines have no room left to distribute.
Justify content_justify(AlignContent align)
{
    switch (align) {
    case AlignContent::Start:
    case AlignContent::Stretch:
        return Justify::Start;
    case AlignContent::Center:
        return Justify::Center;
    case AlignContent::End:
        return Justify::End;
    case AlignContent::SpaceBetween:
        return Justify::SpaceBetween;
    case AlignContent::SpaceAround:
        return Justify::SpaceAround;
    case AlignContent::SpaceEvenly:
        return Justify::SpaceEvenly;
    }
    return Justify::Start;
}

// An item's offset inside its line with `free` cross space beside it.
float align_offset(Align align, float free)
{
    switch (align) {
    case Align::Start:
    case Align::Stretch:
        return 0;
    case Align::Center:
        return free / 2;
    case Align::End:
        return free;
    }
    return 0;
}

// Padding plus border per axis: a border box is never smaller.
Size padding_border(const LayoutStyle& s, std::optional<float> containing_width)
{
    auto resolve = [&](Dimension d) { return d.resolve(containing_width).value_or(0); };
    return { resolve(s.padding.left) + resolve(s.padding.right) + s.border.left + s.border.right,
        resolve(s.padding.top) + resolve(s.padding.bottom) + s.border.top + s.border.bottom };
}

// An in-flow box moved by its insets without affecting its siblings; left wins over
// right and top over bottom, and percentages of an unknown height count as none.
Point relative_offset(const LayoutStyle& s, std::optional<float> width, std::optional<float> height)
{
    Point offset;
    if (auto left = s.inset.left.resolve(width))
        offset.x = *left;
    else if (auto right = s.inset.right.resolve(width))
        offset.x = -*right;
    if (auto top = s.inset.top.resolve(height))
        offset.y = *top;
    else if (auto bottom = s.inset.bottom.resolve(height))
        offset.y = -*bottom;
    return offset;
}

} // namespace

struct LayoutEngine::Box {
    Edges<float> padding, border;
    std::optional<float> min_w, max_w, min_h, max_h;
    float pb_w() const { return padding.left + padding.right + border.left + border.right; }
    float pb_h() const { return padding.top + padding.bottom + border.top + border.bottom; }

    Box(const LayoutStyle& s, Known containing, bool padded)
    {
        if (padded) {
            auto resolve0 = [&](Dimension d) { return d.resolve(containing.width).value_or(0); };
            padding = { resolve0(s.padding.top), resolve0(s.padding.right), resolve0(s.padding.bottom),
                resolve0(s.padding.left) };
            border = s.border;
        }
        min_w = s.min_width.resolve(containing.width);
        max_w = s.max_width.resolve(containing.width);
        min_h = s.min_height.resolve(containing.height);
        max_h = s.max_height.resolve(containing.height);
    }
};

void LayoutEngine::clear()
{
    nodes_.clear();
    missed_.clear();
}

namespace {

// Automatic lengths hold 0, so the values alone tell. Every node asks once a frame,
// hence no branches.
bool has_padding_or_border(const LayoutStyle& s)
{
    return (s.padding.top.value != 0) | (s.padding.right.value != 0) | (s.padding.bottom.value != 0)
        | (s.padding.left.value != 0) | (s.border.top != 0) | (s.border.right != 0) | (s.border.bottom != 0)
        | (s.border.left != 0);
}

bool has_relative_offset(const LayoutStyle& s)
{
    return (s.position == Position::Relative)
        & ((s.inset.top.kind != Dimension::Kind::Auto) | (s.inset.right.kind != Dimension::Kind::Auto)
            | (s.inset.bottom.kind != Dimension::Kind::Auto) | (s.inset.left.kind != Dimension::Kind::Auto));
}

bool has_percentage(const LayoutStyle& s)
{
    auto pct = [](Dimension d) { return d.kind == Dimension::Kind::Percent; };
    auto edges = [&](const Edges<Dimension>& e) { return pct(e.top) || pct(e.right) || pct(e.bottom) || pct(e.left); };
    return pct(s.width) || pct(s.height) || pct(s.min_width) || pct(s.min_height) || pct(s.max_width)
        || pct(s.max_height) || pct(s.basis) || pct(s.gap_x) || pct(s.gap_y) || edges(s.padding) || edges(s.margin)
        || edges(s.inset);
}

} // namespace

LayoutId LayoutEngine::add_node(const LayoutStyle& style, std::span<const LayoutId> children)
{
    bool percent_below = false;
    for (LayoutId child : children)
        percent_below = percent_below || nodes_[child].percent_below || has_percentage(nodes_[child].style);
    Node& node = nodes_.emplace_back();
    node.style = style;
    node.padded = has_padding_or_border(style);
    node.offset = has_relative_offset(style);
    node.percent_below = percent_below;
    node.children.assign(children.begin(), children.end());
    return LayoutId(nodes_.size() - 1);
}

LayoutId LayoutEngine::add_measured(const LayoutStyle& style, MeasureFn measure)
{
    Node& node = nodes_.emplace_back();
    node.style = style;
    node.padded = has_padding_or_border(style);
    node.offset = has_relative_offset(style);
    node.measure = std::move(measure);
    return LayoutId(nodes_.size() - 1);
}

void LayoutEngine::watch(LayoutId id)
{
    Node& node = nodes_[id];
    node.log = std::make_shared<Answers>();
    node.log->style = node.style;
    node.log->percent_below = node.percent_below;
}

std::shared_ptr<const LayoutEngine::Answers> LayoutEngine::answers(LayoutId id) const
{
    const Node& node = nodes_[id];
    if (node.frozen)
        return node.frozen;
    if (node.log)
        node.log->content = node.content;
    return node.log;
}

LayoutId LayoutEngine::add_frozen(std::shared_ptr<const Answers> answers, std::uint32_t tag)
{
    Node& node = nodes_.emplace_back();
    node.style = answers->style;
    node.padded = has_padding_or_border(node.style);
    node.offset = has_relative_offset(node.style);
    node.percent_below = answers->percent_below;
    node.content = answers->content;
    node.frozen = std::move(answers);
    node.frozen_tag = tag;
    return LayoutId(nodes_.size() - 1);
}

Size LayoutEngine::frozen_answer(
    LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform)
{
    Node& node = nodes_[id];
    // The containing block only resolves percentages: without any, a parent that grew or
    // shrank asks the same question.
    const bool reads_containing = node.frozen->percent_below || has_percentage(node.frozen->style);
    const Answer* found = nullptr;
    for (const Answer& a : node.frozen->answers)
        if (a.known == known && a.avail_w == avail_w && a.avail_h == avail_h
            && (a.containing == containing || !reads_containing) && (a.performed || !perform)) {
            found = &a;
            if (a.performed == perform)
                break;
        }
    if (!found) {
        missed_.push_back(node.frozen_tag);
        return {};
    }
    if (perform) {
        node.size = found->size;
        node.content = node.frozen->content;
    }
    return found->size;
}

void LayoutEngine::compute(LayoutId root, Size available)
{
    assert(root < nodes_.size());
    const auto& style = nodes_[root].style;
    Known containing { available.width, available.height };
    Known known { style.width.resolve(available.width).value_or(available.width),
        style.height.resolve(available.height).value_or(available.height) };
    Size size = compute_node(root, known, AvailableSpace::definite(available.width),
        AvailableSpace::definite(available.height), containing, true);
    nodes_[root].size = size;
    nodes_[root].location = {};
    assign_absolute(root, {});
}

Size LayoutEngine::measure(LayoutId root, std::optional<float> width, std::optional<float> height)
{
    assert(root < nodes_.size());
    Known known { width, height };
    auto avail
        = [](std::optional<float> v) { return v ? AvailableSpace::definite(*v) : AvailableSpace::max_content(); };
    Size size = compute_node(root, known, avail(width), avail(height), known, true);
    nodes_[root].size = size;
    nodes_[root].location = {};
    assign_absolute(root, {});
    return size;
}

void LayoutEngine::assign_absolute(LayoutId id, Point parent_origin)
{
    Node& node = nodes_[id];
    node.absolute = parent_origin + node.location;
    for (LayoutId child : node.children)
        assign_absolute(child, node.absolute);
}

Bounds LayoutEngine::bounds(LayoutId id) const
{
    assert(id < nodes_.size());
    return { nodes_[id].absolute, nodes_[id].size };
}

Size LayoutEngine::content_size(LayoutId id) const
{
    assert(id < nodes_.size());
    return nodes_[id].content;
}

Size LayoutEngine::compute_node(
    LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform)
{
    Node& node = nodes_[id];
    if (node.style.display == Display::None) {
        node.size = {};
        node.content = {};
        return {};
    }
    // The containing block only resolves percentages: without any, the question a parent
    // asks again once its own size is known has the answer given before (each pill in a
    // wrapping row of badges was laid out once more for it).
    auto matches = [&](const CacheEntry& e) {
        return e.known == known && e.avail_w == avail_w && e.avail_h == avail_h
            && (e.containing == containing || !(node.percent_below || has_percentage(node.style)));
    };
    if (perform) {
        if (node.laid_out && matches(*node.laid_out))
            return node.laid_out->size;
    } else {
        for (const auto& entry : node.cache)
            if (matches(entry))
                return entry.size;
    }
    if (node.frozen)
        return frozen_answer(id, known, avail_w, avail_h, containing, perform);
    Size size = compute_uncached(id, known, avail_w, avail_h, containing, perform);
    CacheEntry entry { known, avail_w, avail_h, containing, size };
    Node& again = nodes_[id];
    if (again.log)
        again.log->answers.push_back({ known, avail_w, avail_h, containing, size, perform });
    if (perform) {
        again.laid_out = entry;
        again.size = size;
    } else {
        constexpr std::size_t kCacheSize = 4;
        if (again.cache.size() >= kCacheSize)
            again.cache.erase(again.cache.begin());
        else if (again.cache.empty())
            again.cache.reserve(kCacheSize); // one allocation for the node's whole cache
        again.cache.push_back(entry);
    }
    return size;
}

Size LayoutEngine::compute_uncached(
    LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform)
{
    const LayoutStyle& style = nodes_[id].style;
    Box box(style, containing, nodes_[id].padded);

    Known size = known;
    size.content_only = false;
    if (!size.width && !known.content_only)
        size.width = clamp_opt(style.width.resolve(containing.width), box.min_w, box.max_w);
    if (!size.height && !known.content_only)
        size.height = clamp_opt(style.height.resolve(containing.height), box.min_h, box.max_h);
    if (size.width)
        size.width = std::max(*size.width, box.pb_w());
    if (size.height)
        size.height = std::max(*size.height, box.pb_h());

    if (nodes_[id].measure) {
        std::optional<float> inner_w, inner_h;
        if (size.width)
            inner_w = *size.width - box.pb_w();
        if (size.height)
            inner_h = *size.height - box.pb_h();
        AvailableSpace aw = inner_w ? AvailableSpace::definite(*inner_w) : avail_w.minus(box.pb_w());
        AvailableSpace ah = inner_h ? AvailableSpace::definite(*inner_h) : avail_h.minus(box.pb_h());
        Size content = nodes_[id].measure(inner_w, inner_h, aw, ah);
        if (!inner_w) {
            // A minimum or maximum width that changes the content's width re-wraps it there.
            float width = std::max(clamp_size(content.width + box.pb_w(), box.min_w, box.max_w), box.pb_w());
            if (width != content.width + box.pb_w()) {
                size.width = width;
                inner_w = width - box.pb_w();
                content = nodes_[id].measure(inner_w, inner_h, AvailableSpace::definite(*inner_w), ah);
            }
        }
        Size result { size.width ? *size.width
                                 : std::max(clamp_size(content.width + box.pb_w(), box.min_w, box.max_w), box.pb_w()),
            size.height ? *size.height
                        : std::max(clamp_size(content.height + box.pb_h(), box.min_h, box.max_h), box.pb_h()) };
        if (perform)
            nodes_[id].content = { std::max(result.width, content.width + box.pb_w()),
                std::max(result.height, content.height + box.pb_h()) };
        return result;
    }

    Size result = flex_layout(id, box, size, avail_w, avail_h, perform);
    if (perform)
        layout_absolute_children(id, box, result);
    return result;
}

namespace {

float gaps_between(float gap, std::size_t count)
{
    return count > 1 ? gap * float(count - 1) : 0.f;
}

std::optional<float> minus(std::optional<float> v, float by)
{
    return v ? std::optional(std::max(0.f, *v - by)) : v;
}

} // namespace

// One flex layout of one node, a function per step of the flexbox algorithm in its order:
// items with their base and hypothetical sizes, the container's main size, the lines, the
// flexible lengths, the cross sizes, then (when asked to) the placement.
struct LayoutEngine::FlexPass {
    struct Item {
        LayoutId id;
        float margin_main_start, margin_main_end, margin_cross_start, margin_cross_end;
        float pb_main, pb_cross;
        std::optional<float> min_main, max_main, min_cross, max_cross, cross_given, main_given;
        bool auto_min;
        bool clips_main;
        Align align;
        float basis, hypothetical, target, cross = 0;
        bool frozen = false;
        Known measure_known;
        bool basis_from_content = false;
        bool min_deferred = false; // automatic minimum not needed unless the line shrinks
        float margins_main() const { return margin_main_start + margin_main_end; }
        float margins_cross() const { return margin_cross_start + margin_cross_end; }
        float outer_hypothetical() const { return hypothetical + margins_main(); }
        // The cross size filling a line of `line` px, within the item's limits.
        float stretched(float line) const
        {
            return std::max(clamp_size(std::max(0.f, line - margins_cross()), min_cross, max_cross), pb_cross);
        }
    };
    struct Line {
        std::size_t begin, end;
        float cross = 0;
    };
    struct Scratch {
        std::vector<Item> items;
        std::vector<Line> lines;
    };

    LayoutEngine& engine;
    const LayoutId id;
    const LayoutStyle& style;
    const Box& box;
    const bool row;
    const bool wrap;
    std::optional<float> inner_w, inner_h;
    std::optional<float> inner_main, inner_cross;
    AvailableSpace avail_main, avail_cross;
    float gap = 0, line_gap = 0;
    // Percentages of children resolve against this box's content box.
    Known child_containing;
    Scratch& scratch;
    std::vector<Item>& items;
    std::vector<Line>& lines;

    float sum_hypothetical = 0; // outer hypothetical sizes and gaps of all items
    float used_main = 0, used_cross = 0;
    float lines_cross = 0; // the lines' cross sizes and the gaps between them
    float content_cross = 0; // the same before the container's limits
    bool one_known_line = false; // a single line whose cross size is given

    FlexPass(
        LayoutEngine& engine, LayoutId id, const Box& box, Known size, AvailableSpace avail_w, AvailableSpace avail_h)
        : engine(engine)
        , id(id)
        , style(engine.nodes_[id].style)
        , box(box)
        , row(style.direction == FlexDirection::Row)
        , wrap(style.wrap == FlexWrap::Wrap)
        , scratch(enter())
        , items(scratch.items)
        , lines(scratch.lines)
    {
        if (size.width)
            inner_w = *size.width - box.pb_w();
        if (size.height)
            inner_h = *size.height - box.pb_h();
        AvailableSpace avail_inner_w = inner_w ? AvailableSpace::definite(*inner_w) : avail_w.minus(box.pb_w());
        AvailableSpace avail_inner_h = inner_h ? AvailableSpace::definite(*inner_h) : avail_h.minus(box.pb_h());
        inner_main = row ? inner_w : inner_h;
        inner_cross = row ? inner_h : inner_w;
        avail_main = row ? avail_inner_w : avail_inner_h;
        avail_cross = row ? avail_inner_h : avail_inner_w;
        gap = (row ? style.gap_x : style.gap_y).resolve(inner_main).value_or(0);
        line_gap = (row ? style.gap_y : style.gap_x).resolve(inner_cross).value_or(0);
        child_containing = { inner_w, inner_h };
    }
    ~FlexPass() { --depth(); }
    FlexPass(const FlexPass&) = delete;
    FlexPass& operator=(const FlexPass&) = delete;

    // Item and line lists are reused across passes and frames, one per nesting depth (the
    // lists of an enclosing pass stay in use while its children are measured).
    static std::size_t& depth()
    {
        thread_local std::size_t depth = 0;
        return depth;
    }
    static Scratch& enter()
    {
        thread_local std::vector<std::unique_ptr<Scratch>> scratch_pool;
        std::size_t& level = depth();
        if (scratch_pool.size() <= level)
            scratch_pool.push_back(std::make_unique<Scratch>());
        Scratch& entered = *scratch_pool[level];
        entered.items.clear();
        entered.lines.clear();
        ++level;
        return entered;
    }

    float flex_factor(const Item& it, bool growing) const
    {
        const LayoutStyle& cs = engine.nodes_[it.id].style;
        return growing ? cs.grow : cs.shrink;
    }
    std::optional<float> min_main_inner() const
    {
        return minus(row ? box.min_w : box.min_h, row ? box.pb_w() : box.pb_h());
    }
    std::optional<float> max_main_inner() const
    {
        return minus(row ? box.max_w : box.max_h, row ? box.pb_w() : box.pb_h());
    }

    float min_content_main(const Item& it)
    {
        AvailableSpace child_cross = avail_cross.minus(it.margins_cross());
        Known content_known = it.measure_known;
        content_known.content_only = true;
        if (it.cross_given)
            (row ? content_known.height : content_known.width) = it.cross_given;
        Size min_content = engine.compute_node(it.id, content_known, row ? AvailableSpace::min_content() : child_cross,
            row ? child_cross : AvailableSpace::min_content(), child_containing, false);
        return main_of(min_content, row);
    }
    void resolve_auto_min(Item& it)
    {
        float content_min = min_content_main(it);
        if (it.main_given)
            content_min = std::min(content_min, *it.main_given);
        if (it.max_main)
            content_min = std::min(content_min, *it.max_main);
        it.min_main = content_min;
        it.auto_min = false;
    }
    // Outer sizes an item asks for when its container sizes itself to the content.
    float min_contribution(const Item& it)
    {
        float size = it.main_given ? *it.main_given : min_content_main(it);
        return std::max(clamp_size(size, it.min_main, it.max_main), it.pb_main) + it.margins_main();
    }
    float max_contribution(const Item& it)
    {
        float size = it.basis;
        if (it.main_given) {
            size = *it.main_given;
        } else if (!it.basis_from_content) {
            AvailableSpace child_cross = avail_cross.minus(it.margins_cross());
            Size measured
                = engine.compute_node(it.id, it.measure_known, row ? AvailableSpace::max_content() : child_cross,
                    row ? child_cross : AvailableSpace::max_content(), child_containing, false);
            size = main_of(measured, row);
        }
        return std::max(clamp_size(size, it.min_main, it.max_main), it.pb_main) + it.margins_main();
    }

    // The in-flow children as items, each with its flex base size and hypothetical main size.
    void determine_items()
    {
        for (LayoutId child : engine.nodes_[id].children) {
            const LayoutStyle& cs = engine.nodes_[child].style;
            if (cs.display == Display::None) {
                engine.nodes_[child].size = {};
                continue;
            }
            if (cs.position == Position::Absolute)
                continue;
            add_item(child, cs);
        }
        sum_hypothetical = gaps_between(gap, items.size());
        for (const auto& it : items)
            sum_hypothetical += it.outer_hypothetical();
    }
    void add_item(LayoutId child, const LayoutStyle& cs)
    {
        Item& it = items.emplace_back();
        it.id = child;
        auto margin = [&](Dimension d) { return d.resolve(inner_w).value_or(0); };
        it.margin_main_start = margin(row ? cs.margin.left : cs.margin.top);
        it.margin_main_end = margin(row ? cs.margin.right : cs.margin.bottom);
        it.margin_cross_start = margin(row ? cs.margin.top : cs.margin.left);
        it.margin_cross_end = margin(row ? cs.margin.bottom : cs.margin.right);
        Size pb = engine.nodes_[child].padded ? padding_border(cs, inner_w) : Size {};
        it.pb_main = main_of(pb, row);
        it.pb_cross = cross_of(pb, row);
        Dimension min_main = row ? cs.min_width : cs.min_height;
        it.auto_min = min_main.is_auto();
        it.min_main = min_main.resolve(inner_main);
        it.max_main = (row ? cs.max_width : cs.max_height).resolve(inner_main);
        it.min_cross = (row ? cs.min_height : cs.min_width).resolve(inner_cross);
        it.max_cross = (row ? cs.max_height : cs.max_width).resolve(inner_cross);
        it.cross_given = clamp_opt((row ? cs.height : cs.width).resolve(inner_cross), it.min_cross, it.max_cross);
        if (it.cross_given)
            it.cross_given = std::max(*it.cross_given, it.pb_cross);
        it.main_given = (row ? cs.width : cs.height).resolve(inner_main);
        it.clips_main = (row ? cs.overflow_x : cs.overflow_y) != Overflow::Visible;
        it.align = cs.align_self.value_or(style.align_items);

        // Items of a single line are measured at the cross size they will be stretched to;
        // in wrapping lines that size is known only once the lines are.
        Known measure_known;
        std::optional<float> cross_known = it.cross_given;
        if (!cross_known && it.align == Align::Stretch && inner_cross && !wrap)
            cross_known = it.stretched(*inner_cross);
        (row ? measure_known.height : measure_known.width) = cross_known;

        std::optional<float> basis = cs.basis.resolve(inner_main);
        const bool basis_from_given = !basis && it.main_given;
        if (!basis)
            basis = it.main_given;
        bool basis_from_content = !basis;
        if (!basis) {
            // The content basis is the max-content size; for columns, the height the content
            // takes at its width. The same probe in every pass keeps the cache warm.
            AvailableSpace child_main = AvailableSpace::max_content();
            AvailableSpace child_cross = avail_cross.minus(it.margins_cross());
            Size measured = engine.compute_node(child, measure_known, row ? child_main : child_cross,
                row ? child_cross : child_main, child_containing, false);
            basis = main_of(measured, row);
        }
        // A flex basis is a border-box size like a width: never below padding and border.
        it.basis = std::max(*basis, it.pb_main);

        it.measure_known = measure_known;
        it.basis_from_content = basis_from_content;
        // Automatic minimum: the min-content size, unless the item clips its overflow. A
        // content basis is never below it, so it is only needed once items must shrink.
        if (it.auto_min && it.clips_main)
            it.min_main = 0.f;
        else if (it.auto_min && basis_from_given && (!it.max_main || *it.max_main >= *basis))
            // Capped by the specified size, it cannot raise the hypothetical size, and a
            // growing line never goes below the basis.
            it.min_deferred = true;
        else if (it.auto_min && !basis_from_content)
            resolve_auto_min(it);
        it.hypothetical = std::max(clamp_size(it.basis, it.min_main, it.max_main), it.pb_main);
    }

    // The container's inner main size: given, or from its items.
    void determine_main_size()
    {
        if (inner_main) {
            used_main = *inner_main;
        } else if (row) {
            // An auto width fits the content: its max-content width, but no wider than the
            // space offered unless the content cannot get narrower (fit-content).
            auto min_content = [&] {
                float sum = gaps_between(gap, items.size()), widest = 0;
                for (const auto& it : items) {
                    float contribution = min_contribution(it);
                    sum += contribution;
                    widest = std::max(widest, contribution);
                }
                return wrap ? widest : sum;
            };
            if (avail_main.kind == AvailableSpace::Kind::MinContent) {
                used_main = min_content();
            } else {
                used_main = gaps_between(gap, items.size());
                for (const auto& it : items)
                    used_main += max_contribution(it);
                if (avail_main.kind == AvailableSpace::Kind::Definite && used_main > avail_main.value)
                    used_main = std::max(avail_main.value, min_content());
            }
            used_main = clamp_size(used_main, min_main_inner(), max_main_inner());
        } else {
            // Heights just grow with the content.
            used_main = clamp_size(sum_hypothetical, min_main_inner(), max_main_inner());
        }
    }

    // A wrapping container starts a new line where the next item would overflow; an
    // auto-height column wraps only at its maximum height.
    void collect_lines()
    {
        if (!wrap) {
            lines.push_back({ 0, items.size() });
            return;
        }
        const float limit = inner_main || row ? used_main : max_main_inner().value_or(INFINITY);
        // Sums of sizes that fit exactly may come out a rounding error over.
        constexpr float kSlack = 0.01f;
        float longest = 0, line = 0;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].outer_hypothetical();
            if (i > begin && line + gap + outer > limit + kSlack) {
                lines.push_back({ begin, i });
                begin = i;
                line = outer;
            } else {
                line += (i > begin ? gap : 0) + outer;
            }
            longest = std::max(longest, line);
        }
        lines.push_back({ begin, items.size() });
        if (!inner_main && !row)
            used_main = clamp_size(longest, min_main_inner(), max_main_inner());
    }

    // Each item's target main size in its line: free space handed out by the grow factors
    // or taken away by the scaled shrink factors, items that hit a limit frozen there.
    void resolve_flexible_lengths(const Line& line)
    {
        const auto first = items.begin() + std::ptrdiff_t(line.begin);
        const auto last = items.begin() + std::ptrdiff_t(line.end);
        const float gaps = gaps_between(gap, line.end - line.begin);
        float line_hypothetical = gaps;
        if (wrap)
            for (auto it = first; it != last; ++it)
                line_hypothetical += it->outer_hypothetical();
        else
            line_hypothetical = sum_hypothetical;
        if (line_hypothetical == used_main) {
            // Nothing to hand out or take away: every item keeps its hypothetical size.
            for (auto it = first; it != last; ++it)
                it->target = it->hypothetical;
            return;
        }
        const bool growing = line_hypothetical < used_main;
        if (!growing) {
            for (auto it = first; it != last; ++it)
                if (it->auto_min && !it->clips_main)
                    resolve_auto_min(*it);
        }
        for (auto it = first; it != last; ++it) {
            if (flex_factor(*it, growing) == 0 || (growing && it->basis > it->hypothetical)
                || (!growing && it->basis < it->hypothetical)) {
                it->frozen = true;
                it->target = it->hypothetical;
            }
        }
        float initial_free = used_main - gaps;
        for (auto it = first; it != last; ++it)
            initial_free -= it->margins_main() + (it->frozen ? it->target : it->basis);
        for (int round = 0; round < 64; ++round) {
            if (std::all_of(first, last, [](const Item& it) { return it.frozen; }))
                break;
            float free = used_main - gaps;
            float factor_sum = 0;
            for (auto it = first; it != last; ++it) {
                free -= it->margins_main() + (it->frozen ? it->target : it->basis);
                if (!it->frozen)
                    factor_sum += flex_factor(*it, growing);
            }
            if (factor_sum < 1 && std::abs(initial_free * factor_sum) < std::abs(free))
                free = initial_free * factor_sum;
            // Items only go below their basis when space is missing (a line that fits may
            // still come out a rounding error short); only then do deferred minimums count.
            if (free < 0)
                for (auto it = first; it != last; ++it)
                    if (!it->frozen && it->min_deferred && it->auto_min)
                        resolve_auto_min(*it);
            float scaled_sum = 0;
            if (!growing)
                for (auto it = first; it != last; ++it)
                    if (!it->frozen)
                        scaled_sum += flex_factor(*it, false) * it->basis;
            float violation = 0;
            for (auto it = first; it != last; ++it) {
                if (it->frozen)
                    continue;
                const auto& cs = engine.nodes_[it->id].style;
                float size = it->basis;
                if (growing && factor_sum > 0)
                    size += free * cs.grow / factor_sum;
                else if (!growing && scaled_sum > 0)
                    size += free * (cs.shrink * it->basis) / scaled_sum;
                float clamped = std::max(clamp_size(size, it->min_main, it->max_main), it->pb_main);
                violation += clamped - size;
                it->target = clamped;
                it->cross = size; // remember the unclamped size for the freeze step
            }
            for (auto it = first; it != last; ++it) {
                if (it->frozen)
                    continue;
                float unclamped = it->cross;
                bool min_violation = it->target > unclamped;
                bool max_violation = it->target < unclamped;
                if (violation == 0 || (violation > 0 && min_violation) || (violation < 0 && max_violation))
                    it->frozen = true;
            }
        }
    }

    // Each item's hypothetical cross size: given, stretched across a single line of known
    // size, or from the content at the item's main size.
    void determine_item_cross_sizes()
    {
        one_known_line = !wrap && inner_cross;
        for (auto& it : items) {
            if (it.cross_given) {
                it.cross = *it.cross_given;
                continue;
            }
            if (it.align == Align::Stretch && one_known_line) {
                it.cross = it.stretched(*inner_cross);
                continue;
            }
            Known known;
            (row ? known.width : known.height) = it.target;
            AvailableSpace child_cross = avail_cross.minus(it.margins_cross());
            AvailableSpace child_main = AvailableSpace::definite(it.target);
            Size measured = engine.compute_node(
                it.id, known, row ? child_main : child_cross, row ? child_cross : child_main, child_containing, false);
            it.cross = cross_of(measured, row);
        }
    }

    // Each line's cross size from its items, the container's cross size from its lines,
    // then the lines and the stretched items filling it.
    void determine_line_cross_sizes()
    {
        lines_cross = gaps_between(line_gap, lines.size());
        if (!one_known_line) {
            for (Line& line : lines) {
                line.cross = 0;
                for (std::size_t i = line.begin; i < line.end; ++i)
                    line.cross = std::max(line.cross, items[i].cross + items[i].margins_cross());
                lines_cross += line.cross;
            }
        }
        content_cross = lines_cross;
        if (inner_cross) {
            used_cross = *inner_cross;
        } else {
            float pb_cross = row ? box.pb_h() : box.pb_w();
            used_cross = clamp_size(lines_cross, minus(row ? box.min_h : box.min_w, pb_cross),
                minus(row ? box.max_h : box.max_w, pb_cross));
        }
        // A single line fills the container; lines of a wrapping one share its spare room
        // when they stretch.
        if (!wrap) {
            lines_cross = lines.front().cross = used_cross;
        } else if (style.align_content == AlignContent::Stretch && used_cross > lines_cross) {
            float extra = (used_cross - lines_cross) / float(lines.size());
            for (Line& line : lines)
                line.cross += extra;
            lines_cross = used_cross;
        }
        if (!one_known_line)
            for (const Line& line : lines)
                for (std::size_t i = line.begin; i < line.end; ++i)
                    if (items[i].align == Align::Stretch && !items[i].cross_given)
                        items[i].cross = items[i].stretched(line.cross);
    }

    // A width found from the content is the width the content is then laid out at:
    // percentages inside resolve against it, and a column narrowed or widened by its
    // limits re-wraps its items there. The size to lay out at again, if any.
    std::optional<Known> layout_again_at(Known size) const
    {
        if (size.width)
            return std::nullopt;
        const bool clamped = !row && used_cross != content_cross;
        if (!clamped && !engine.nodes_[id].percent_below)
            return std::nullopt;
        Known fixed = size;
        fixed.width = (row ? used_main : used_cross) + box.pb_w();
        return fixed;
    }

    // The container's border box.
    Size container_size(Known size) const
    {
        Size result { row ? used_main + box.pb_w() : used_cross + box.pb_w(),
            row ? used_cross + box.pb_h() : used_main + box.pb_h() };
        if (size.width)
            result.width = *size.width;
        if (size.height)
            result.height = *size.height;
        return result;
    }

    // Places the lines along the cross axis, then the items of each along the main axis
    // and within their line, and lays each out at its size; records the content's extent.
    void place_items(Size result)
    {
        const float main_start = row ? box.padding.left + box.border.left : box.padding.top + box.border.top;
        const float cross_start = row ? box.padding.top + box.border.top : box.padding.left + box.border.left;
        const Spacing line_spacing
            = distribute(content_justify(style.align_content), used_cross - lines_cross, lines.size());
        float line_pos = cross_start + line_spacing.offset;
        Size content {};
        for (const Line& line : lines) {
            float occupied = gaps_between(gap, line.end - line.begin);
            for (std::size_t i = line.begin; i < line.end; ++i)
                occupied += items[i].target + items[i].margins_main();
            const Spacing spacing = distribute(style.justify, used_main - occupied, line.end - line.begin);
            float cursor = main_start + spacing.offset;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const Item& it = items[i];
                float main_pos = cursor + it.margin_main_start;
                cursor = main_pos + it.target + it.margin_main_end + gap + spacing.between;
                float cross_pos = line_pos + it.margin_cross_start
                    + align_offset(it.align, line.cross - it.cross - it.margins_cross());
                Size child_size = row ? Size { it.target, it.cross } : Size { it.cross, it.target };
                engine.compute_node(it.id, { child_size.width, child_size.height },
                    AvailableSpace::definite(child_size.width), AvailableSpace::definite(child_size.height),
                    child_containing, true);
                Node& child = engine.nodes_[it.id];
                Point location = row ? Point { main_pos, cross_pos } : Point { cross_pos, main_pos };
                child.location = child.offset ? location + relative_offset(child.style, inner_w, inner_h) : location;
                child.size = child_size;
                content.width = std::max(content.width,
                    child.location.x + child_size.width + (row ? it.margin_main_end : it.margin_cross_end));
                content.height = std::max(content.height,
                    child.location.y + child_size.height + (row ? it.margin_cross_end : it.margin_main_end));
            }
            line_pos += line.cross + line_gap + line_spacing.between;
        }
        content.width = std::max(result.width, content.width + box.padding.right + box.border.right);
        content.height = std::max(result.height, content.height + box.padding.bottom + box.border.bottom);
        engine.nodes_[id].content = content;
    }
};

Size LayoutEngine::flex_layout(
    LayoutId id, const Box& box, Known size, AvailableSpace avail_w, AvailableSpace avail_h, bool perform)
{
    FlexPass pass(*this, id, box, size, avail_w, avail_h);
    pass.determine_items();
    pass.determine_main_size();
    pass.collect_lines();
    for (const FlexPass::Line& line : pass.lines)
        pass.resolve_flexible_lengths(line);
    pass.determine_item_cross_sizes();
    pass.determine_line_cross_sizes();
    if (const auto fixed = pass.layout_again_at(size))
        return flex_layout(id, box, *fixed, avail_w, avail_h, perform);
    const Size result = pass.container_size(size);
    if (perform)
        pass.place_items(result);
    return result;
}

void LayoutEngine::layout_absolute_children(LayoutId id, const Box& box, Size border_box)
{
    const auto& children = nodes_[id].children;
    if (std::none_of(children.begin(), children.end(),
            [&](LayoutId child) { return nodes_[child].style.position == Position::Absolute; }))
        return;
    const LayoutStyle& style = nodes_[id].style;
    const bool row = style.direction == FlexDirection::Row;
    Size padding_box { border_box.width - box.border.left - box.border.right,
        border_box.height - box.border.top - box.border.bottom };
    Size content_box { std::max(0.f, padding_box.width - box.padding.left - box.padding.right),
        std::max(0.f, padding_box.height - box.padding.top - box.padding.bottom) };
    Known containing { padding_box.width, padding_box.height };
    // Without insets on an axis, a child sits where it would as the container's only item.
    auto static_main = [&](float free) { return distribute(style.justify, free, 1).offset; };
    auto static_cross = [&](const LayoutStyle& cs, float free) {
        if (style.wrap == FlexWrap::Wrap && style.align_content != AlignContent::Stretch)
            return distribute(content_justify(style.align_content), free, 1).offset;
        return align_offset(cs.align_self.value_or(style.align_items), free);
    };
    for (std::size_t index = 0; index < nodes_[id].children.size(); ++index) {
        LayoutId child = nodes_[id].children[index];
        const LayoutStyle& cs = nodes_[child].style;
        if (cs.position != Position::Absolute || cs.display == Display::None)
            continue;
        auto resolve_w = [&](Dimension d) { return d.resolve(padding_box.width); };
        auto resolve_h = [&](Dimension d) { return d.resolve(padding_box.height); };
        auto left = resolve_w(cs.inset.left), right = resolve_w(cs.inset.right);
        auto top = resolve_h(cs.inset.top), bottom = resolve_h(cs.inset.bottom);
        float ml = cs.margin.left.resolve(padding_box.width).value_or(0);
        float mr = cs.margin.right.resolve(padding_box.width).value_or(0);
        float mt = cs.margin.top.resolve(padding_box.width).value_or(0);
        float mb = cs.margin.bottom.resolve(padding_box.width).value_or(0);
        Box child_box(cs, containing, nodes_[child].padded);
        auto floor_w = [&](std::optional<float> w) { return w ? std::optional(std::max(*w, child_box.pb_w())) : w; };
        auto floor_h = [&](std::optional<float> h) { return h ? std::optional(std::max(*h, child_box.pb_h())) : h; };
        std::optional<float> width = floor_w(clamp_opt(resolve_w(cs.width), child_box.min_w, child_box.max_w));
        std::optional<float> height = floor_h(clamp_opt(resolve_h(cs.height), child_box.min_h, child_box.max_h));
        if (!width && left && right)
            width = floor_w(clamp_size(
                std::max(0.f, padding_box.width - *left - *right - ml - mr), child_box.min_w, child_box.max_w));
        if (!height && top && bottom)
            height = floor_h(clamp_size(
                std::max(0.f, padding_box.height - *top - *bottom - mt - mb), child_box.min_h, child_box.max_h));
        if (!width || !height) {
            float avail_w = padding_box.width - left.value_or(0) - right.value_or(0) - ml - mr;
            Size measured = compute_node(child, { width, height }, AvailableSpace::definite(std::max(0.f, avail_w)),
                AvailableSpace::definite(padding_box.height), containing, false);
            if (!width)
                width = measured.width;
            if (!height)
                height = measured.height;
        }
        float x, y;
        if (left)
            x = box.border.left + *left + ml;
        else if (right)
            x = box.border.left + padding_box.width - *right - *width - mr;
        else {
            float free = content_box.width - *width - ml - mr;
            x = box.border.left + box.padding.left + ml + (row ? static_main(free) : static_cross(cs, free));
        }
        if (top)
            y = box.border.top + *top + mt;
        else if (bottom)
            y = box.border.top + padding_box.height - *bottom - *height - mb;
        else {
            float free = content_box.height - *height - mt - mb;
            y = box.border.top + box.padding.top + mt + (row ? static_cross(cs, free) : static_main(free));
        }
        compute_node(child, { width, height }, AvailableSpace::definite(*width), AvailableSpace::definite(*height),
            containing, true);
        nodes_[child].location = { x, y };
        nodes_[child].size = { *width, *height };
        Size& content = nodes_[id].content;
        content.width = std::max(content.width, x + *width + mr);
        content.height = std::max(content.height, y + *height + mb);
    }
}

} // namespace gui
