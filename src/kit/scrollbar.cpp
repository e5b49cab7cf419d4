/*
 * Converts a scroll position to a thumb on a track and back, and moves that position by pages, to
 * either end or by dragging. `VerticalScroll` hides which of two handle kinds it holds, so paging
 * and the bar work alike on both. The bar computes its thumb and hitbox in prepaint; paint draws
 * them and registers mouse handlers that hold copies of that frame's values. Only the drag has to
 * last longer than a frame, so it lives in shared element state found by the bar's id.
 */
#include "kit/scrollbar.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "gui/window.h"
#include "kit/theme.h"

namespace kit {

std::optional<ScrollbarThumb> scrollbar_thumb(float track, float viewport, float content, float scroll_top)
{
    // Past this check `content` is greater than `viewport` and both are positive, so neither
    // division below is by zero.
    if (track <= 0 || viewport <= 0 || content <= viewport)
        return std::nullopt;
    // The outer min matters on a track shorter than the minimum, which the thumb then fills. With
    // a track and view of 200 over 2000, the height is 24; at `scroll_top` 900 the progress is 0.5
    // and the thumb's top is 176 * 0.5 = 88.
    float height = std::min(track, std::max(kMinScrollbarThumb, track * viewport / content));
    float progress = std::clamp(scroll_top / (content - viewport), 0.f, 1.f);
    return ScrollbarThumb { (track - height) * progress, height };
}

float scroll_top_for_thumb(float thumb_top, float track, float viewport, float content)
{
    auto thumb = scrollbar_thumb(track, viewport, content, 0);
    // A thumb that fills its track can't travel, and the division below would be by zero.
    if (!thumb || track <= thumb->height)
        return 0;
    // Inverse of the calculation above: on a 200 px track with a 24 px thumb, a `thumb_top` of 44
    // is 44 / 176 = 0.25 of the way, which over 2000 px of content in a 200 px view is an offset
    // of 450.
    float progress = std::clamp(thumb_top / (track - thumb->height), 0.f, 1.f);
    return progress * (content - viewport);
}

namespace {
// Of a page, what stays in sight after Page Up or Page Down.
constexpr float kPageOverlap = 40;
// Between the thumb and the strip's right edge, and around the thumb on its track.
constexpr float kThumbInset = 2;
} // namespace

float VerticalScroll::viewport() const
{
    if (const auto* list = std::get_if<gui::ListScrollHandle>(&handle_))
        return list->viewport_height();
    return std::get<gui::ScrollHandle>(handle_).bounds().size.height;
}

float VerticalScroll::content() const
{
    if (const auto* list = std::get_if<gui::ListScrollHandle>(&handle_))
        return list->content_height();
    return std::get<gui::ScrollHandle>(handle_).content_size().height;
}

float VerticalScroll::top() const
{
    if (const auto* list = std::get_if<gui::ListScrollHandle>(&handle_))
        return list->scroll_top();
    return -std::get<gui::ScrollHandle>(handle_).offset().y;
}

void VerticalScroll::set_top(float top) const
{
    if (const auto* list = std::get_if<gui::ListScrollHandle>(&handle_)) {
        list->set_scroll_top(top);
        return;
    }
    const auto& container = std::get<gui::ScrollHandle>(handle_);
    // The horizontal offset is passed back unchanged, so a vertical step doesn't reset it.
    container.set_offset({ container.offset().x, -top });
}

void VerticalScroll::step(Step step) const
{
    const float view = viewport();
    const float last = std::max(0.f, content() - view);
    // Half the view wins below 80 px: a 60 px view pages by 30 instead of 20, and one under 40 px
    // never gets a negative page.
    const float page = std::max(view / 2, view - kPageOverlap);
    switch (step) {
    case Step::Start:
        set_top(0);
        break;
    case Step::End:
        // Past any end: the next frame clamps it to the end of the content it lays out,
        // which may have grown since the last one.
        set_top(std::numeric_limits<float>::max());
        break;
    case Step::PageUp:
        set_top(std::clamp(top() - page, 0.f, last));
        break;
    case Step::PageDown:
        set_top(std::clamp(top() + page, 0.f, last));
        break;
    }
}

gui::LayoutId Scrollbar::request_layout(gui::Window& window, gui::App&)
{
    gui::Style style;
    // Pinned to three edges of the positioned box around it, the bar takes that box's height and
    // no room from its siblings.
    style.absolute().top(gui::px(0)).right(gui::px(0)).bottom(gui::px(0)).w(gui::px(kScrollbarWidth));
    return window.request_layout(style, {});
}

void Scrollbar::prepaint(gui::Bounds bounds, gui::Window& window, gui::App&)
{
    // The list this bar serves was prepainted just before, so the handle holds this
    // frame's sizes.
    thumb_ = scrollbar_thumb(bounds.size.height, scroll_.viewport(), scroll_.content(), scroll_.top());
    // Dropped before the test, so that no hitbox from an earlier prepaint stays behind once the
    // content fits.
    hitbox_.reset();
    if (thumb_) {
        hitbox_ = window.insert_hitbox(bounds);
        window.take_presses(*hitbox_);
    }
}

void Scrollbar::paint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    if (!thumb_ || !hitbox_)
        return;
    // `vertical_scrollbar` builds a new element each time it is called, so a grab kept in a member
    // would be lost on a rebuild. Through the shared pointer the handlers of successive frames see
    // the same `Drag`.
    auto& slot = window.element_state<std::shared_ptr<Drag>>(id_);
    if (!slot)
        slot = std::make_shared<Drag>();
    std::shared_ptr<Drag> drag = slot;
    const auto& c = Theme::of(app).colors;

    window.begin_record(id_, bounds);
    // A drag keeps the thumb wide even when the pointer has left the strip.
    const bool active = drag->grab || hitbox_->is_hovered(window);
    const float width = active ? kScrollbarHoveredThumbWidth : kScrollbarThumbWidth;
    const float left = bounds.right() - kThumbInset - width;
    if (active) {
        gui::QuadPrimitive track;
        track.bounds = gui::bounds(left - kThumbInset, bounds.top(), width + 2 * kThumbInset, bounds.size.height);
        track.background = c.muted_foreground.opacity(0.12f);
        window.paint_quad(track);
    }
    gui::QuadPrimitive quad;
    quad.bounds = gui::bounds(left, bounds.top() + thumb_->top, width, thumb_->height);
    quad.radii = { width / 2, width / 2, width / 2, width / 2 };
    quad.background = c.muted_foreground.opacity(active ? 0.7f : 0.4f);
    window.paint_quad(quad);
    window.end_record();

    // The handlers run after paint, so they get copies instead of references to this element's
    // members.
    gui::Hitbox hitbox = *hitbox_;
    VerticalScroll scroll = scroll_;
    ScrollbarThumb thumb = *thumb_;
    auto scroll_to = [scroll, hitbox](float pointer_y, float grab, gui::Window& w) {
        float top = scroll_top_for_thumb(
            pointer_y - hitbox.bounds.top() - grab, hitbox.bounds.size.height, scroll.viewport(), scroll.content());
        if (top != scroll.top()) {
            scroll.set_top(top);
            w.redraw_scrolled();
        }
    };
    window.on_mouse_event<gui::MouseDownEvent>([hitbox, thumb, drag, scroll](const gui::MouseDownEvent& e,
                                                   gui::DispatchPhase phase, gui::Window& w, gui::App&) {
        if (phase != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !hitbox.is_hovered(w))
            return;
        float y = e.position.y - hitbox.bounds.top();
        if (y >= thumb.top && y <= thumb.top + thumb.height) {
            // Keeping the distance from the thumb's top stops the thumb from jumping to the
            // pointer: pressed at 30 with its top at 20 the grab is 10, and a pointer at 75 then
            // puts the top at 65.
            drag->grab = y - thumb.top;
        } else {
            scroll.step(y < thumb.top ? VerticalScroll::Step::PageUp : VerticalScroll::Step::PageDown);
            w.redraw_scrolled();
        }
        w.refresh();
        w.stop_propagation(); // not a press on the row below
    });
    window.on_mouse_event<gui::MouseMoveEvent>(
        [drag, scroll_to](const gui::MouseMoveEvent& e, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
            if (phase != gui::DispatchPhase::Bubble || !drag->grab)
                return;
            // A move without the left button during a drag means the release wasn't seen here, so
            // the drag ends instead of following a free pointer.
            if (e.pressed_button != gui::MouseButton::Left) {
                drag->grab.reset();
                w.refresh();
                return;
            }
            scroll_to(e.position.y, *drag->grab, w);
            w.stop_propagation();
        });
    // There is no hover test, as a drag may end with the pointer far from the strip.
    window.on_mouse_event<gui::MouseUpEvent>(
        [drag](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
            if (phase == gui::DispatchPhase::Bubble && drag->grab) {
                drag->grab.reset();
                w.refresh();
            }
        });
}

} // namespace kit
