#pragma once

// Our flexbox: the subset the views use, with CSS semantics. Sizes are border-box
// (padding and border inside the width, which is never less than they are). Row or
// column direction, wrapping into lines (align-content, gaps between lines), gap,
// padding, margin, border, px/%/auto sizes, min/max, grow/shrink/basis,
// align-items/self, justify-content, relative offsets, absolute children inside their
// parent's padding box (at their static position on axes without insets), and measured
// leaves (text, images). The automatic minimum size of a flex item is its min-content
// size unless it clips its overflow or sets a minimum itself (`min-width: 0`). Items
// that are not stretched, and auto-width rows, are sized fit-content: their max-content
// size, capped by the space offered but never below their min-content size.
//
// Nodes are added bottom-up each frame; `compute` fixes their boxes. Positions are
// relative to the root of the computation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gui/geometry.h"

namespace gui {

using LayoutId = std::uint32_t;

// A length whose percentages are still unresolved.
struct Dimension {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0; // px, or a fraction (0.5 = 50 %)

    static Dimension automatic() { return {}; }
    static Dimension pixels(float v) { return { Kind::Px, v }; }
    static Dimension fraction(float f) { return { Kind::Percent, f }; }
    bool is_auto() const { return kind == Kind::Auto; }
    // Px as is, percent of `base` when known, otherwise nothing.
    std::optional<float> resolve(std::optional<float> base) const
    {
        if (kind == Kind::Px)
            return value;
        if (kind == Kind::Percent && base)
            return *base * value;
        return std::nullopt;
    }
    bool operator==(const Dimension&) const = default;
};

enum class Display : std::uint8_t { Flex, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column };
enum class Align : std::uint8_t { Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class AlignContent : std::uint8_t { Start, Center, End, Stretch, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };

struct LayoutStyle {
    Display display = Display::Flex;
    Position position = Position::Relative;
    FlexDirection direction = FlexDirection::Column;
    FlexWrap wrap = FlexWrap::NoWrap;
    Dimension width, height, min_width, min_height, max_width, max_height;
    Edges<Dimension> padding, margin, inset;
    Edges<float> border;
    Dimension gap_x = Dimension::pixels(0), gap_y = Dimension::pixels(0);
    float grow = 0, shrink = 1;
    Dimension basis;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Justify justify = Justify::Start;
    AlignContent align_content = AlignContent::Stretch;
    Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;
};

// Space offered to a node: a definite size, or the min-content / max-content probes.
struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;

    static AvailableSpace definite(float v) { return { Kind::Definite, v }; }
    static AvailableSpace min_content() { return { Kind::MinContent, 0 }; }
    static AvailableSpace max_content() { return { Kind::MaxContent, 0 }; }
    std::optional<float> as_definite() const { return kind == Kind::Definite ? std::optional(value) : std::nullopt; }
    AvailableSpace minus(float v) const { return kind == Kind::Definite ? definite(std::max(0.f, value - v)) : *this; }
    bool operator==(const AvailableSpace&) const = default;
};

// Content size of a measured leaf (without its padding and border). `known_*` are set
// when the parent has fixed that side.
using MeasureFn = std::function<Size(
    std::optional<float> known_width, std::optional<float> known_height, AvailableSpace width, AvailableSpace height)>;

class LayoutEngine {
public:
    struct Known {
        std::optional<float> width, height;
        bool content_only = false; // measure the content, ignoring the node's own sizes
        bool operator==(const Known&) const = default;
    };
    // One question a parent asked of a node and its answer.
    struct Answer {
        Known known;
        AvailableSpace avail_w, avail_h;
        Known containing;
        Size size;
        bool performed = false; // the final layout, not a probe
    };
    // What a subtree told its parents in one frame: enough to stand in for it in a later
    // frame where nothing inside it changed.
    struct Answers {
        std::vector<Answer> answers;
        LayoutStyle style;
        Size content;
        bool percent_below = false;
    };

    void clear();
    LayoutId add_node(const LayoutStyle& style, std::span<const LayoutId> children);
    LayoutId add_measured(const LayoutStyle& style, MeasureFn measure);

    // Lays out the tree under `root` in `available` space. The root takes its specified
    // size, else the whole available size.
    void compute(LayoutId root, Size available);

    // Lays out the tree under `root` with the given sides fixed (others from content);
    // positions below it become relative to it. Returns its size.
    Size measure(LayoutId root, std::optional<float> width, std::optional<float> height);

    // Keeps every answer `id` gives from now on, for `answers`.
    void watch(LayoutId id);
    std::shared_ptr<const Answers> answers(LayoutId id) const;
    // A leaf that stands in for a subtree laid out before: it answers the questions that
    // subtree answered. A question it cannot answer gets a zero size and puts `tag` on
    // `missed()`: the layout is wrong and has to be done again with the real subtree.
    LayoutId add_frozen(std::shared_ptr<const Answers> answers, std::uint32_t tag);
    const std::vector<std::uint32_t>& missed() const { return missed_; }

    // Border box relative to the root of the last computation that included the node.
    Bounds bounds(LayoutId id) const;
    // Extent of the node's in-flow and absolute children plus its padding, from its
    // border-box origin: what a scroll container scrolls over.
    Size content_size(LayoutId id) const;
    std::size_t node_count() const { return nodes_.size(); }

private:
    struct CacheEntry {
        Known known;
        AvailableSpace avail_w, avail_h;
        Known containing;
        Size size;
    };
    struct Node {
        LayoutStyle style;
        std::vector<LayoutId> children;
        MeasureFn measure;
        Point location; // relative to the parent's border box
        Size size;
        Size content;
        std::vector<CacheEntry> cache;
        std::optional<CacheEntry> laid_out;
        Point absolute;
        bool padded = false; // has padding or border, which floor its size
        bool offset = false; // moved by relative insets
        bool percent_below = false; // a descendant has a percentage length
        std::shared_ptr<Answers> log; // watched: every answer given
        std::shared_ptr<const Answers> frozen; // stands in for a subtree
        std::uint32_t frozen_tag = 0;
    };
    struct Box; // resolved padding, border, min and max of one computation
    struct FlexPass; // one flex layout of one node, step by step

    Size compute_node(
        LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform);
    Size compute_uncached(
        LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform);
    Size flex_layout(
        LayoutId id, const Box& box, Known size, AvailableSpace avail_w, AvailableSpace avail_h, bool perform);
    void layout_absolute_children(LayoutId id, const Box& box, Size border_box);
    void assign_absolute(LayoutId id, Point parent_origin);

    Size frozen_answer(
        LayoutId id, Known known, AvailableSpace avail_w, AvailableSpace avail_h, Known containing, bool perform);

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> missed_;
};

} // namespace gui
