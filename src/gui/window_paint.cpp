// Painting: clips, the primitives of a frame and the elements drawn on top.

#include "gui/window.h"

#include <algorithm>

namespace gui {

// ---- painting ----

void Window::push_mask(Bounds mask)
{
    // The parent index is read before the new one is pushed; afterwards top_mask() would name the
    // new entry itself. The entry keeps both the raw mask and its clipped form, while masks_
    // stacks indices into mask_entries_.
    const std::uint32_t parent = top_mask();
    mask_entries_.push_back({ mask, clip_to(mask, parent), parent });
    masks_.push_back(std::uint32_t(mask_entries_.size() - 1));
}

namespace {
Primitive make_primitive(auto kind, std::optional<Bounds> clip, float opacity)
{
    return Primitive { std::move(kind), clip, opacity };
}
} // namespace

void Window::paint_quad(const QuadPrimitive& quad)
{
    // Pairs one mask index with the scene_.push that follows. The paint methods here keep this
    // pairing, so primitive_masks_ stays in step with the pushes.
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(quad, content_mask(), current_opacity()));
}

void Window::paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows)
{
    for (const auto& shadow : shadows) {
        Bounds box = bounds.offset(shadow.offset);
        // Spread grows the box on both sides: a 100x40 box with spread 4 and offset (0, 2) moves
        // by (-4, -2) and becomes 108x48. A negative spread shrinks it, and the clamp below stops
        // a size under zero.
        box.origin = box.origin - Point { shadow.spread, shadow.spread };
        box.size
            = { std::max(0.f, box.size.width + 2 * shadow.spread), std::max(0.f, box.size.height + 2 * shadow.spread) };
        primitive_masks_.push_back(top_mask());
        scene_.push(make_primitive(
            ShadowPrimitive { box, radii, shadow.color, shadow.blur }, content_mask(), current_opacity()));
    }
}

void Window::paint_path(std::vector<Point> points, Hsla color, float width)
{
    // Leaves before either push, so a path without a segment adds no mask index.
    if (points.size() < 2)
        return;
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(PathPrimitive { std::move(points), color, width }, content_mask(), current_opacity()));
}

void Window::paint_text(const TextPrimitive& text)
{
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(text, content_mask(), current_opacity()));
}

void Window::paint_image(Bounds bounds, const Image& image, Corners<float> radii, bool grayscale)
{
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(ImagePrimitive { bounds, image, radii, grayscale }, content_mask(), current_opacity()));
}

void Window::paint_monochrome(Bounds bounds, const Image& mask, Hsla color)
{
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(MonochromePrimitive { bounds, mask, color }, content_mask(), current_opacity()));
}

void Window::defer_draw(AnyElement element, Point origin, int priority)
{
    note_volatile();
    // Text style and id stack are stored now because they may differ once the element is drawn.
    deferred_.push_back({ std::move(element), origin, priority, text_style(), id_stack_ });
}

} // namespace gui
