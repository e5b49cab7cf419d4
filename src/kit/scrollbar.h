#pragma once

// A vertical scrollbar over a virtual list's scroll handle. Put it as the last child of
// a relatively positioned box that holds the list: it covers the box's right edge, hides
// while the content fits, and scrolls the list when its thumb is dragged or its track is
// pressed (the thumb then centres on the pointer and follows it until release).

#include <optional>

#include "gui/element.h"
#include "gui/virtual_list.h"

namespace kit {

// The thumb on a track of `track` px for a view of `viewport` px over `content` px
// scrolled by `scroll_top`; none while everything fits. The thumb is proportional to the
// visible share of the content but never shorter than `kMinScrollbarThumb`.
struct ScrollbarThumb {
    float top = 0; // from the top of the track
    float height = 0;
    bool operator==(const ScrollbarThumb&) const = default;
};
inline constexpr float kMinScrollbarThumb = 20;
inline constexpr float kScrollbarWidth = 10;
std::optional<ScrollbarThumb> scrollbar_thumb(float track, float viewport, float content, float scroll_top);
// The scroll offset that puts the thumb's top at `thumb_top` (clamped to the track).
float scroll_top_for_thumb(float thumb_top, float track, float viewport, float content);

class Scrollbar final : public gui::Element {
public:
    Scrollbar(gui::ElementId id, gui::ListScrollHandle handle)
        : id_(std::move(id))
        , handle_(std::move(handle))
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
    gui::ListScrollHandle handle_;
    std::optional<ScrollbarThumb> thumb_;
    std::optional<gui::Hitbox> hitbox_;
};

inline gui::AnyElement vertical_scrollbar(gui::ElementId id, gui::ListScrollHandle handle)
{
    return Scrollbar(std::move(id), std::move(handle));
}

} // namespace kit
