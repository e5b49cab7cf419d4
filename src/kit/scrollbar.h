#pragma once

// A vertical scrollbar over a virtual list's scroll handle or a scroll container's. Put it
// as the last child of a relatively positioned box that holds the list or the container:
// it covers a strip along the box's right edge, hides while the content fits, and scrolls
// when its thumb is dragged (following the pointer until release) or its track is pressed
// (a page towards the pointer). At rest the thumb is a thin line at the edge; with the
// pointer anywhere on the strip, or while dragged, it widens over a faint track, as
// desktop scroll bars do, so the whole strip is there to grab.

#include <optional>
#include <variant>

#include "gui/element.h"
#include "gui/scroll_handle.h"
#include "gui/virtual_list.h"

namespace kit {

// The thumb on a track of `track` px for a view of `viewport` px over `content` px
// scrolled by `scroll_top`; none while everything fits. The thumb is proportional to the
// visible share of the content but never shorter than `kMinScrollbarThumb` (nor than the
// track); it travels the track less its own height, its top at the track's top at offset
// 0 and its bottom at the track's bottom at the last offset.
struct ScrollbarThumb {
    float top = 0; // from the top of the track
    float height = 0;
    bool operator==(const ScrollbarThumb&) const = default;
};
inline constexpr float kMinScrollbarThumb = 24;
// The strip that takes the pointer, and the thumb's width in it at rest and while the
// pointer is on the strip or drags the thumb.
inline constexpr float kScrollbarWidth = 16;
inline constexpr float kScrollbarThumbWidth = 6;
inline constexpr float kScrollbarHoveredThumbWidth = 10;
std::optional<ScrollbarThumb> scrollbar_thumb(float track, float viewport, float content, float scroll_top);
// The scroll offset that puts the thumb's top at `thumb_top` (clamped to the track).
float scroll_top_for_thumb(float thumb_top, float track, float viewport, float content);

// A vertical scroll position of either kind, as of the last frame, read and moved by the
// distance scrolled from the top. A new position is clamped on the next frame.
class VerticalScroll {
public:
    VerticalScroll(gui::ListScrollHandle handle)
        : handle_(std::move(handle))
    {
    }
    VerticalScroll(gui::ScrollHandle handle)
        : handle_(std::move(handle))
    {
    }
    float viewport() const;
    float content() const;
    float top() const;
    void set_top(float top) const;

    // Where the keys take it: to the start, to the end, or a page up or down (a page is
    // the view's height less a little that stays in sight).
    enum class Step { Start, End, PageUp, PageDown };
    void step(Step step) const;

private:
    std::variant<gui::ListScrollHandle, gui::ScrollHandle> handle_;
};

class Scrollbar final : public gui::Element {
public:
    Scrollbar(gui::ElementId id, VerticalScroll scroll)
        : id_(std::move(id))
        , scroll_(std::move(scroll))
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

    struct Drag {
        std::optional<float> grab; // pointer offset from the thumb's top while dragging
    };

private:
    gui::ElementId id_;
    VerticalScroll scroll_;
    std::optional<ScrollbarThumb> thumb_;
    std::optional<gui::Hitbox> hitbox_;
};

inline gui::AnyElement vertical_scrollbar(gui::ElementId id, VerticalScroll scroll)
{
    return Scrollbar(std::move(id), std::move(scroll));
}

} // namespace kit
