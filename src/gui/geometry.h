/*
 * Value types for positions, sizes and boxes, with the box arithmetic built on them. A box is an
 * origin plus a size and its far edges are derived, so moving it leaves the size untouched. The
 * overlap test asks whether the overlap box is empty.
 */
#pragma once

// Logical-pixel geometry shared by layout, painting and input. Coordinates are in window
// space with y growing downwards.

#include <algorithm>
#include <cmath>

namespace gui {

struct Point {
    float x = 0;
    float y = 0;
    Point operator+(Point o) const { return { x + o.x, y + o.y }; }
    Point operator-(Point o) const { return { x - o.x, y - o.y }; }
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

struct Bounds {
    Point origin;
    Size size;

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    Point center() const { return { origin.x + size.width / 2, origin.y + size.height / 2 }; }
    bool empty() const { return size.width <= 0 || size.height <= 0; }
    // Right and bottom edges are exclusive, so of two boxes side by side only one holds a point on
    // the shared edge: x from 0 to 10 holds 0 but not 10.
    bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
    Bounds offset(Point by) const { return { origin + by, size }; }
    // The overlap of both boxes; an empty box at the nearer corner when they do not meet.
    Bounds intersect(const Bounds& o) const
    {
        // Boxes spanning 0 to 10 and 20 to 30 in x give l = 20 and r = 10; the width is clamped
        // from -10 to 0.
        float l = std::max(left(), o.left()), t = std::max(top(), o.top());
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return { { l, t }, { std::max(0.f, r - l), std::max(0.f, b - t) } };
    }
    // Boxes that only touch overlap with a zero side, so they do not intersect.
    bool intersects(const Bounds& o) const { return !intersect(o).empty(); }
    bool operator==(const Bounds&) const = default;
};

inline Bounds bounds(float x, float y, float w, float h)
{
    return { { x, y }, { w, h } };
}

template<typename T> struct Edges {
    T top {}, right {}, bottom {}, left {};
    bool operator==(const Edges&) const = default;
};

template<typename T> struct Corners {
    T top_left {}, top_right {}, bottom_right {}, bottom_left {};
    bool operator==(const Corners&) const = default;
};

enum class Axis { Horizontal, Vertical };

} // namespace gui
