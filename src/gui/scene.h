#pragma once

// A frame as a list of primitives, painted in order (later on top). Each primitive
// carries the clip (content mask) and opacity in force when it was added. Tests read
// the list; the rasteriser paints it with QPainter.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/image.h"

namespace gui {

namespace detail {
struct TextLayoutData;
}

struct QuadPrimitive {
    Bounds bounds;
    Corners<float> radii;
    Hsla background;
    Edges<float> border_widths;
    Hsla border_color;
};

struct ShadowPrimitive {
    Bounds bounds; // the box casting the shadow, already offset and spread
    Corners<float> radii;
    Hsla color;
    float blur = 0;
};

// Straight segments through `points`, stroked.
struct PathPrimitive {
    std::vector<Point> points;
    Hsla color;
    float width = 1;
};

struct TextPrimitive {
    std::shared_ptr<const detail::TextLayoutData> layout;
    Point origin; // top-left of the first line box
    std::string text; // what it shows (for tests)
    Hsla color; // colour of the first run (for tests)
};

struct ImagePrimitive {
    Bounds bounds;
    Image image;
    Corners<float> radii;
    bool grayscale = false;
};

// A monochrome image (an icon) painted in one colour.
struct MonochromePrimitive {
    Bounds bounds;
    Image mask;
    Hsla color;
};

struct Primitive {
    std::variant<QuadPrimitive, ShadowPrimitive, PathPrimitive, TextPrimitive, ImagePrimitive, MonochromePrimitive>
        kind;
    std::optional<Bounds> clip;
    float opacity = 1;
};

class Scene {
public:
    // Where the frame moved what the last one painted: the primitives painted inside
    // `area` (a clip) moved by `delta`, or some of them did. A hint for painters, which
    // check it against the primitives.
    struct Move {
        Bounds area;
        Point delta;
    };

    void clear()
    {
        primitives_.clear();
        move_.reset();
    }
    void push(Primitive primitive) { primitives_.push_back(std::move(primitive)); }
    void swap(std::vector<Primitive>& primitives) { primitives_.swap(primitives); }
    const std::vector<Primitive>& primitives() const { return primitives_; }
    const std::optional<Move>& move() const { return move_; }
    void set_move(std::optional<Move> move) { move_ = move; }

    // Every text primitive's text, in paint order.
    std::vector<std::string> texts() const;

private:
    std::vector<Primitive> primitives_;
    std::optional<Move> move_;
};

// Paints `scene` into a new image of `size` logical px at `scale`, over `background`.
Image render_scene(const Scene& scene, Size size, float scale, Hsla background);

} // namespace gui
