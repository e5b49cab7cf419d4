/*
 * Takes a box through the passes of a frame: layout gathers the children's ids, prepaint places
 * the hitbox and settles scrolling, and paint draws and registers listeners. Each pass relies on
 * fields set by the one before, such as the layout id, the hitbox, the state key and the scroll
 * offset, so the order matters. What must outlast a frame, such as a pending press, a scroll
 * position or a tooltip's hover, lives in the window under keys built from the element's path.
 * Listeners find it again by key when an event arrives.
 */
#include "gui/div.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/anchored.h"
#include "gui/clock.h"
#include "gui/platform.h"
#include "gui/tab_order.h"

namespace gui {

namespace {

// The left press that still waits for its release. A repaint between the two does not lose it,
// because it sits in window state and not in the box.
struct ClickState {
    std::optional<MouseDownEvent> pending;
};

// The scroll position of a container with an id and no handle of its own.
struct ScrollState {
    ScrollHandle handle;
};

// A press on a drag source that has not moved far enough to start a drag.
struct DragStartState {
    std::optional<Point> pressed_at;
    Point grab_offset;
};

// Unset `hover_start` means no hover is being timed. Leaving the owner clears it along with
// `dismissed`, so the next hover starts from nothing.
struct TooltipState {
    std::optional<TimePoint> hover_start;
    Point position;
    // Where its owner was when the hover began; once the owner moves or is pressed the
    // tooltip stays away until the pointer leaves it.
    Bounds owner;
    bool dismissed = false;
};

// Where the window's last press on a tooltip's owner was: a press may make its owner again
// under another key ("Sign in" turning into "Signing in"), and no tooltip shows there until
// the pointer has left the pressed place.
struct TooltipPressState {
    std::optional<Bounds> pressed_owner;
};

constexpr auto kTooltipDelay = std::chrono::milliseconds(500);

// Around the box's border, corners widened with it (a square corner stays square).
void paint_outline(Bounds bounds, Corners<float> radii, const Outline& outline, Window& window)
{
    // An offset of 2 and a width of 2 push the ring out by 4 on each side: a 100 × 40 box gets a
    // 108 × 48 ring, and a corner radius of 6 becomes 10. A negative offset can shrink the ring,
    // hence the floor at zero.
    const float out = outline.offset + outline.width;
    Bounds ring { { bounds.left() - out, bounds.top() - out },
        { std::max(0.f, bounds.size.width + 2 * out), std::max(0.f, bounds.size.height + 2 * out) } };
    auto widen = [out](float r) { return r > 0 ? std::max(0.f, r + out) : 0.f; };
    const float w = outline.width;
    window.paint_quad(
        { ring, { widen(radii.top_left), widen(radii.top_right), widen(radii.bottom_right), widen(radii.bottom_left) },
            transparent_black(), { w, w, w, w }, outline.color });
}

// Boxes without an id keep per-frame state under their position.
std::string fmt_bounds_key(Bounds b)
{
    // Fractions are cut off, so a box at (12.7, 40.2) gets "@12,40". Moving to another whole pixel
    // changes the key, and the box then starts with fresh state.
    return "@" + std::to_string(int(b.origin.x)) + "," + std::to_string(int(b.origin.y));
}

} // namespace

// The text must parse: a malformed context prints its error and aborts the process, since a
// builder chain has no way to hand the error back.
Div&& Div::key_context(std::string_view context)
{
    auto parsed = KeyContext::parse(context);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().to_string().c_str());
        std::abort();
    }
    key_context_ = std::move(*parsed);
    return std::move(*this);
}

// Listeners add up and do not replace each other, even for the same button. The button and hover
// tests are made later, in `register_mouse_listeners`.
Div&& Div::on_mouse_down(MouseButton button, std::function<void(const MouseDownEvent&, Window&, App&)> f)
{
    mouse_down_.emplace_back(button, std::move(f));
    return std::move(*this);
}

Div&& Div::on_mouse_up(MouseButton button, std::function<void(const MouseUpEvent&, Window&, App&)> f)
{
    mouse_up_.emplace_back(button, std::move(f));
    return std::move(*this);
}

Div&& Div::on_mouse_down_out(std::function<void(const MouseDownEvent&, Window&, App&)> f)
{
    mouse_down_out_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::on_any_mouse_up(std::function<void(const MouseUpEvent&, Window&, App&)> f)
{
    any_mouse_up_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::on_mouse_move(std::function<void(const MouseMoveEvent&, Window&, App&)> f)
{
    mouse_move_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&, App&)> f)
{
    scroll_wheel_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f)
{
    modifiers_changed_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::on_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f)
{
    key_down_.push_back(std::move(f));
    return std::move(*this);
}

Div&& Div::capture_key_down(std::function<void(const KeyDownEvent&, Window&, App&)> f)
{
    key_down_capture_.push_back(std::move(f));
    return std::move(*this);
}

bool Div::is_scrollable() const
{
    return style_.overflow_x == Overflow::Scroll || style_.overflow_y == Overflow::Scroll;
}

// Anything new that tests the pointer against the box belongs in this condition: prepaint inserts
// a hitbox only when it holds, and paint registers no mouse listeners without one.
bool Div::needs_hitbox() const
{
    return occlude_ || hover_ || active_ || group_ || tooltip_ || style_.cursor || is_scrollable() || !click_.empty()
        || !mouse_down_.empty() || !mouse_up_.empty() || !mouse_move_.empty() || !scroll_wheel_.empty()
        || !mouse_down_out_.empty() || drag_source_ || !drag_over_.empty() || !drops_.empty() || focus_on_press_;
}

// The area children may draw in, which is the box inside its border, or nothing when neither axis
// clips. A 100 × 50 box with a border of 1 all round gives 98 × 48. A border thicker than the box
// gives a size of zero, not a negative one.
std::optional<Bounds> Div::clip_bounds(Bounds bounds, float rem) const
{
    if (style_.overflow_x == Overflow::Visible && style_.overflow_y == Overflow::Visible)
        return std::nullopt;
    Edges<float> border = style_.border_px(rem);
    Bounds inner { { bounds.left() + border.left, bounds.top() + border.top },
        { std::max(0.f, bounds.size.width - border.left - border.right),
            std::max(0.f, bounds.size.height - border.top - border.bottom) } };
    // Clip only the axes that do not overflow visibly.
    constexpr float kHuge = 1e7f;
    // A mask is a rectangle, so an unclipped axis is expressed as a span from -1e7 to 1e7, wide
    // enough to cut nothing there.
    if (style_.overflow_x == Overflow::Visible) {
        inner.origin.x = -kHuge;
        inner.size.width = 2 * kHuge;
    }
    if (style_.overflow_y == Overflow::Visible) {
        inner.origin.y = -kHuge;
        inner.size.height = 2 * kHuge;
    }
    return inner;
}

LayoutId Div::request_layout(Window& window, App& app)
{
    return window.with_element_id(id_ ? &*id_ : nullptr, [&] {
        // Most boxes have a handful of children: keep their ids on the stack.
        constexpr std::size_t kInline = 16;
        LayoutId inline_ids[kInline];
        std::vector<LayoutId> heap_ids;
        // With more children than the array holds the span starts out empty and is pointed at the
        // heap vector: 16 children stay on the stack, 17 do not.
        std::span<LayoutId> ids(inline_ids, children_.size() <= kInline ? children_.size() : 0);
        if (children_.size() > kInline) {
            heap_ids.resize(children_.size());
            ids = heap_ids;
        }
        // Children are measured under this box's text style so that they inherit it. Prepaint and
        // paint apply the same style again, which keeps all passes in agreement.
        window.with_text_style(style_.text, [&] {
            for (std::size_t i = 0; i < children_.size(); ++i)
                ids[i] = children_[i].request_layout(window, app);
        });
        layout_id_ = window.request_layout(style_, ids);
        return layout_id_;
    });
}

void Div::prepaint(Bounds bounds, Window& window, App& app)
{
    if (style_.display == Display::None)
        return;
    // The same id is entered in each pass, so a key built from the path here matches the one paint
    // builds.
    window.with_element_id(id_ ? &*id_ : nullptr, [&] {
        hitbox_.reset();
        // The state key is only read by what hangs off the hitbox (listeners, scrolling,
        // tooltips); most boxes have none and skip building it.
        state_key_.clear();
        if (needs_hitbox()) {
            state_key_ = id_ ? window.global_id() : window.global_id() + fmt_bounds_key(bounds);
            hitbox_ = window.insert_hitbox(bounds, occlude_ ? HitboxBehavior::BlockMouse : HitboxBehavior::Normal);
        }
        // The group is pushed before the children are placed so that they can look up its hitbox,
        // and popped after them so that later siblings do not see it.
        if (group_ && hitbox_)
            window.push_group(*group_, *hitbox_);
        group_hovered_ = false;
        if (group_hover_)
            if (auto group = window.group_hitbox(group_hover_->first); group && group->is_hovered(window))
                group_hovered_ = true;

        scroll_offset_ = {};
        frame_scroll_.reset();
        if (is_scrollable()) {
            Size content = window.layout_content_size(layout_id_);
            // The caller's own handle wins over the one kept in window state. With neither a
            // handle nor an id, `frame_scroll_` stays empty and nothing carries over to the next
            // frame.
            if (scroll_handle_)
                frame_scroll_ = *scroll_handle_;
            else if (id_)
                frame_scroll_ = window.state_by_key<ScrollState>(state_key_ + "#scroll").handle;
            ScrollHandle handle = frame_scroll_.value_or(ScrollHandle());
            // The handle learns this frame's sizes before its offset is read, because the children
            // are placed with that offset below.
            handle.update_frame(bounds, content);
            scroll_offset_ = handle.offset();
            // A handle may hold an offset on both axes, so the axis this box does not scroll is
            // zeroed.
            if (style_.overflow_x != Overflow::Scroll)
                scroll_offset_.x = 0;
            if (style_.overflow_y != Overflow::Scroll)
                scroll_offset_.y = 0;
        }

        if (window.revealing_focus() && (focus_ || tab_stop_))
            if (auto focus = frame_focus(window); focus && focus->is_focused(window))
                window.report_focused_bounds(bounds);
        // Counted after the box has made its own report, so a difference afterwards means that
        // something inside it holds the focus. A scroller that is itself focused does not scroll
        // its content for that.
        const std::uint64_t reports = window.focused_bounds_reports();
        window.with_text_style(style_.text, [&] {
            window.with_content_mask(clip_bounds(bounds, window.rem_size()), [&] {
                window.with_element_offset(scroll_offset_, [&] {
                    for (auto& child : children_)
                        child.prepaint(window, app);
                });
            });
        });
        // This runs after the children's prepaint, so with nested scrollers the inner one adjusts
        // first.
        if (frame_scroll_ && window.focused_bounds_reports() != reports)
            scroll_focus_into_view(bounds, window);
        if (group_ && hitbox_)
            window.pop_group(*group_);
    });
}

void Div::scroll_focus_into_view(Bounds bounds, Window& window)
{
    const std::optional<Bounds> target = window.focused_bounds();
    if (!target)
        return;
    // Room for the focus ring around it.
    constexpr float kMargin = 8;
    const Bounds view = clip_bounds(bounds, window.rem_size()).value_or(bounds);
    const ScrollHandle& handle = *frame_scroll_;
    const Point current = handle.offset();
    Point next = current;
    // Its start wins over its end when it is larger than the view.
    auto axis = [&](float& offset, float start, float end, float view_start, float view_end) {
        // In a view from 0 to 200, a target from 160 to 230 ends at 238 with the margin, so the
        // offset drops by 38 and the target moves up by that much.
        if (end + kMargin > view_end)
            offset -= end + kMargin - view_end;
        if (start - kMargin < view_start)
            offset += view_start - (start - kMargin);
    };
    if (style_.overflow_y == Overflow::Scroll)
        axis(next.y, target->top(), target->bottom(), view.top(), view.bottom());
    if (style_.overflow_x == Overflow::Scroll)
        axis(next.x, target->left(), target->right(), view.left(), view.right());
    const Point max = handle.max_offset();
    // Offsets run from `max`, which is zero or negative, up to 0, so the margin cannot push the
    // content past either end.
    next = { std::clamp(next.x, max.x, 0.f), std::clamp(next.y, max.y, 0.f) };
    // Without this return a target that is already as visible as it can be would ask for another
    // redraw in each frame.
    if (next == current)
        return;
    handle.set_offset(next);
    window.note_focus_scrolled(next - current);
    // This frame's children took their places already; the next one draws them scrolled.
    window.redraw_scrolled();
}

// Returns the box's own style when no state applies, which saves a copy. Otherwise it fills
// `scratch` and returns that, so the caller must keep `scratch` alive as long as it uses the
// result.
const Style& Div::paint_style(Window& window, Style& scratch, bool focus_shown) const
{
    // A box styled by its group's hover needs no hitbox of its own.
    bool hovered = hitbox_ && hover_ && hitbox_->is_hovered(window);
    bool pressed = hitbox_ && active_ && window.is_pressed(hitbox_->id);
    const ActiveDrag* drag = !drag_over_.empty() && hitbox_ ? window.active_drag() : nullptr;
    bool dragged_over = drag && hitbox_->is_hovered(window)
        && std::ranges::any_of(drag_over_, [&](const DragOver& d) { return d.type == drag->type; });
    focus_shown = focus_shown && focus_visible_;
    if (!hovered && !group_hovered_ && !pressed && !dragged_over && !focus_shown)
        return style_;
    // Refinements are applied from here down on one copy, so a later one overrides an earlier one.
    // If hover and press both set a background, the pressed one shows.
    scratch = style_;
    if (focus_shown)
        focus_visible_(scratch);
    if (hovered)
        hover_(scratch);
    if (group_hovered_)
        group_hover_->second(scratch);
    if (pressed)
        active_(scratch);
    if (dragged_over)
        for (const auto& d : drag_over_)
            if (d.type == drag->type)
                d.refine(scratch, drag->payload.get());
    return scratch;
}

// Called from each paint. Bubble listeners test the hitbox themselves where position matters,
// because the window hands them events from anywhere in it.
void Div::register_mouse_listeners(Window& window)
{
    if (!hitbox_)
        return;
    // The lambdas below copy the hitbox, the key and the callbacks, so none of them depends on
    // this box still existing when an event arrives.
    Hitbox hitbox = *hitbox_;
    std::string key = state_key_;
    if (!mouse_down_.empty() || !mouse_up_.empty() || !click_.empty())
        window.take_presses(hitbox);

    for (auto& [button, f] : mouse_down_)
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, button, f](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::Bubble && e.button == button && hitbox.is_hovered(w))
                    f(e, w, app);
            });
    for (auto& [button, f] : mouse_up_)
        window.on_mouse_event<MouseUpEvent>(
            [hitbox, button, f](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::Bubble && e.button == button && hitbox.is_hovered(w))
                    f(e, w, app);
            });
    if (focus_on_press_)
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, focus = *focus_on_press_](const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
                // The capture phase comes before the bubble phase, so a listener that stops the
                // press while it bubbles does not prevent the focus change.
                if (phase == DispatchPhase::Capture && hitbox.is_hovered(w))
                    w.focus_after_press(focus);
            });
    for (auto& f : mouse_down_out_)
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, f](const MouseDownEvent& e, DispatchPhase phase, Window& w, App& app) {
                // Compares positions and not hover: a press on something that covers the box but
                // lies within its bounds does not count as outside.
                if (phase == DispatchPhase::Capture && !hitbox.bounds.contains(e.position))
                    f(e, w, app);
            });
    for (auto& f : any_mouse_up_)
        window.on_mouse_event<MouseUpEvent>([f](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase == DispatchPhase::Bubble)
                f(e, w, app);
        });
    for (auto& f : mouse_move_)
        window.on_mouse_event<MouseMoveEvent>(
            [hitbox, f](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
                // A held button lets moves through even when the pointer is off the box, so a
                // handler can follow a drag past the edge. The press may have begun elsewhere, so
                // the handler has to know whether it was its own.
                if (phase == DispatchPhase::Bubble && (hitbox.is_hovered(w) || e.pressed_button))
                    f(e, w, app);
            });
    for (auto& f : scroll_wheel_)
        window.on_mouse_event<ScrollWheelEvent>(
            [hitbox, f](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::Bubble && hitbox.is_hovered(w))
                    f(e, w, app);
            });
    for (auto& f : modifiers_changed_)
        window.on_mouse_event<ModifiersChangedEvent>(
            [f](const ModifiersChangedEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase == DispatchPhase::Bubble)
                    f(e, w, app);
            });

    register_drag_listeners(window);

    if (!click_.empty()) {
        window.state_by_key<ClickState>(key + "#click"); // keep a pending press across frames
        auto clicks = click_;
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, key](const MouseDownEvent& e, DispatchPhase phase, Window& w, App&) {
                if (phase == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
                    w.state_by_key<ClickState>(key + "#click").pending = e;
            });
        window.on_mouse_event<MouseUpEvent>(
            [hitbox, key, clicks](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
                if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left)
                    return;
                auto& state = w.state_by_key<ClickState>(key + "#click");
                // The press is taken out on any left release that gets here, even one off the box,
                // so a later release cannot pair with an old press.
                auto pending = std::exchange(state.pending, std::nullopt);
                // A release that ends a drag is a drop, not a click.
                if (!pending || !hitbox.is_hovered(w) || w.active_drag())
                    return;
                ClickEvent click { *pending, e };
                for (const auto& f : clicks)
                    f(click, w, app);
            });
    }

    if (is_scrollable()) {
        Style style = style_;
        std::optional<ScrollHandle> handle = frame_scroll_;
        Size content = window.layout_content_size(layout_id_);
        // The limits are fixed at paint time. Without a handle they are worked out here: content
        // 500 wide in a box 200 wide gives -300, and content that fits gives 0.
        Point max = handle ? handle->max_offset()
                           : Point { std::min(0.f, hitbox.bounds.size.width - content.width),
                                 std::min(0.f, hitbox.bounds.size.height - content.height) };
        window.on_mouse_event<ScrollWheelEvent>(
            [hitbox, style, handle, max](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
                if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w))
                    return;
                if (e.touch_phase != TouchPhase::Moved)
                    return;
                Point delta = e.delta.pixels(w.line_height());
                // A plain wheel over a horizontal-only scroller scrolls it sideways.
                if (style.overflow_y != Overflow::Scroll && delta.x == 0)
                    delta = { delta.y, 0 };
                Point current = handle ? handle->offset() : Point {};
                Point next = current;
                if (style.overflow_x == Overflow::Scroll)
                    next.x = std::clamp(current.x + delta.x, max.x, 0.f);
                if (style.overflow_y == Overflow::Scroll)
                    next.y = std::clamp(current.y + delta.y, max.y, 0.f);
                // At the end of its range the box leaves the event alone, so an outer scroller can
                // take it. At -300 with a limit of -300, a delta of -40 clamps back to -300 and
                // the event bubbles on.
                if (next == current)
                    return;
                if (handle)
                    handle->set_offset(next);
                w.redraw_scrolled();
                w.stop_propagation();
            });
    }
}

// Needs the hitbox to be set; `register_mouse_listeners` has checked that before it calls this.
void Div::register_drag_listeners(Window& window)
{
    Hitbox hitbox = *hitbox_;
    if (drag_source_) {
        std::string key = state_key_ + "#drag";
        window.state_by_key<DragStartState>(key); // keep a pending press across frames
        window.take_presses(hitbox);
        window.on_mouse_event<MouseDownEvent>(
            [hitbox, key](const MouseDownEvent& e, DispatchPhase phase, Window& w, App&) {
                // The second value is the grab point within the box: a press at (110, 60) on a box
                // at (100, 50) gives (10, 10). The preview receives it later, when the drag
                // starts.
                if (phase == DispatchPhase::Bubble && e.button == MouseButton::Left && hitbox.is_hovered(w))
                    w.state_by_key<DragStartState>(key) = { e.position, e.position - hitbox.bounds.origin };
            });
        window.on_mouse_event<MouseMoveEvent>(
            [key, source = *drag_source_](const MouseMoveEvent& e, DispatchPhase phase, Window& w, App&) {
                auto& state = w.state_by_key<DragStartState>(key);
                if (phase != DispatchPhase::Bubble || !state.pressed_at)
                    return;
                // The left button is no longer down although no release cleared the press, so the
                // press is dropped instead of turning a plain move into a drag.
                if (e.pressed_button != MouseButton::Left) {
                    state.pressed_at.reset();
                    return;
                }
                Point moved = e.position - *state.pressed_at;
                // Reaching the threshold on either axis is enough; the two distances are not
                // combined.
                if (std::abs(moved.x) < kDragThreshold && std::abs(moved.y) < kDragThreshold)
                    return;
                // Cleared before the drag starts, so further moves of the same press do not start
                // it again.
                state.pressed_at.reset();
                Point offset = state.grab_offset;
                w.start_drag({ source.type, source.payload, offset,
                    [preview = source.preview, offset](Window& w, App& app) { return preview(offset, w, app); } });
            });
        window.on_mouse_event<MouseUpEvent>([key](const MouseUpEvent&, DispatchPhase phase, Window& w, App&) {
            if (phase == DispatchPhase::Bubble)
                w.state_by_key<DragStartState>(key).pressed_at.reset();
        });
    }
    if (!drops_.empty()) {
        window.on_mouse_event<MouseUpEvent>(
            [hitbox, drops = drops_](const MouseUpEvent& e, DispatchPhase phase, Window& w, App& app) {
                const ActiveDrag* drag = w.active_drag();
                if (phase != DispatchPhase::Bubble || e.button != MouseButton::Left || !drag || !hitbox.is_hovered(w))
                    return;
                // The drag ends with this event; keep the payload alive through the handler.
                auto payload = drag->payload;
                auto type = drag->type;
                // The handler gets an untyped pointer, so the type comparison is what ensures that
                // it reads the payload as the type it was registered for.
                for (const auto& drop : drops)
                    if (drop.type == type)
                        drop.f(payload.get(), w, app);
            });
    }
}

// The handle this box uses in this frame. It must be called with the box's id entered, because an
// implicit handle is stored under the current path; prepaint and paint thus find the same one.
std::optional<FocusHandle> Div::frame_focus(Window& window) const
{
    // This tests whether `tab_stop_` was set, not whether it is true. A box set to false still
    // gets a handle, while `join_dispatch` leaves it out of the tab stops.
    if (focus_ || !tab_stop_)
        return focus_;
    // Kept while frames paint the box, like any element state.
    struct ImplicitFocus {
        FocusHandle handle = FocusHandle::create();
    };
    assert(id_ && "a tab stop without a focus handle of its own needs an id");
    return window.state_by_key<ImplicitFocus>(window.global_id() + "#focus").handle;
}

// Opens a dispatch node and leaves it open: paint closes it once the children are painted, so
// their nodes nest inside this one.
void Div::join_dispatch(Bounds bounds, const std::optional<FocusHandle>& focus, Window& window)
{
    const bool stop = tab_stop_.value_or(false);
    // A trap takes precedence, so a box that is both a trap and a tab stop takes part as a trap.
    const FocusRole role = focus_trap_ ? FocusRole::Trap : stop ? FocusRole::TabStop : FocusRole::None;
    // The node has to be open before the key and action listeners below are added, because they
    // attach to the current one.
    window.begin_dispatch_node(key_context_ ? &*key_context_ : nullptr, focus ? &*focus : nullptr, role);
    for (auto& f : key_down_)
        window.on_key_down([f](const KeyDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Bubble)
                f(e, w, a);
        });
    for (auto& f : key_down_capture_)
        window.on_key_down([f](const KeyDownEvent& e, DispatchPhase phase, Window& w, App& a) {
            if (phase == DispatchPhase::Capture)
                f(e, w, a);
        });
    for (auto& listener : actions_) {
        if (listener.phase == DispatchPhase::Capture)
            window.capture_action(listener.type, listener.f);
        else
            window.on_action(listener.type, listener.f);
    }
    if (stop && !click_.empty()) {
        // Enter or Space on a focused control: a click in its middle, with no modifiers.
        const Point middle { bounds.left() + bounds.size.width / 2, bounds.top() + bounds.size.height / 2 };
        window.on_action(typeid(Activate), [clicks = click_, middle](const Action&, Window& w, App& app) {
            ClickEvent click;
            click.down.position = middle;
            click.up.position = middle;
            for (const auto& f : clicks)
                f(click, w, app);
        });
    }
}

void Div::paint(Bounds bounds, Window& window, App& app)
{
    // An invisible box still keeps its place in the layout, but neither it nor its children draw
    // or register listeners.
    if (style_.display == Display::None || !style_.visible)
        return;
    window.with_element_id(id_ ? &*id_ : nullptr, [&] {
        const std::optional<FocusHandle> focus = frame_focus(window);
        // Focus alone is not enough to show the focus style; the window must also be in a state
        // where focus is made visible.
        const bool focus_shown = focus && window.focus_visible() && focus->is_focused(window);
        Style scratch;
        const Style& style = paint_style(window, scratch, focus_shown);
        const float rem = window.rem_size();
        window.with_opacity(style.opacity, [&] {
            if (id_) {
                // Recorded under the parent's path so tests find it by its own id.
                window.begin_record(*id_, bounds, focus && focus->is_focused(window));
                window.record_state(enabled_, selected_);
            }
            Corners<float> radii = style.radii_px(rem, bounds.size);
            if (!style.shadows.empty())
                window.paint_shadows(bounds, radii, style.shadows);
            Edges<float> border = style.border_px(rem);
            // A transparent border colour counts as no border here, so a box without a background
            // issues no quad for it. Layout and clipping still use the border's width.
            bool has_border = (border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0)
                && !style.border_color.is_transparent();
            if ((style.background && !style.background->is_transparent()) || has_border)
                window.paint_quad({ bounds, radii, style.background.value_or(transparent_black()),
                    has_border ? border : Edges<float> {}, style.border_color });
            if (style.cursor && hitbox_)
                window.set_cursor_style(*style.cursor, *hitbox_);

            // A box with nothing to add to key dispatch opens no node, and its children then
            // attach to the nearest ancestor that has one.
            const bool joins_dispatch = key_context_ || focus || focus_trap_ || !key_down_.empty()
                || !key_down_capture_.empty() || !actions_.empty();
            if (joins_dispatch)
                join_dispatch(bounds, focus, window);
            register_mouse_listeners(window);

            window.with_text_style(style.text, [&] {
                window.with_content_mask(clip_bounds(bounds, rem), [&] {
                    window.with_element_offset(scroll_offset_, [&] {
                        for (auto& child : children_)
                            child.paint(window, app);
                    });
                });
            });
            // Uses the same condition as the opening above; a mismatch would leave the dispatch
            // nodes unbalanced for the rest of the window.
            if (joins_dispatch)
                window.end_dispatch_node();
            // Drawn after the children and outside their content mask, so they do not cover it and
            // the box's own clipping does not cut it off.
            if (style.outline)
                paint_outline(bounds, radii, *style.outline, window);
            if (tooltip_)
                paint_tooltip(window, app);
            if (id_)
                window.end_record();
        });
    });
}

// Moves a hover along one step per paint: the first paint notes the time and place and sets a
// timer, and a paint after the delay shows the tooltip. A press or a move of the owner in between
// dismisses it until the pointer leaves.
void Div::paint_tooltip(Window& window, App& app)
{
    if (!hitbox_)
        return;
    auto& state = window.state_by_key<TooltipState>(state_key_ + "#tooltip");
    if (!hitbox_->is_hovered(window)) {
        state.hover_start.reset();
        state.dismissed = false;
        return;
    }
    // The key has no element path in it, so all tooltip owners in the window share this one
    // record.
    auto& press = window.state_by_key<TooltipPressState>("#tooltip-press");
    if (press.pressed_owner && !press.pressed_owner->contains(window.mouse_position()))
        press.pressed_owner.reset();
    if (state.dismissed)
        return;
    if (press.pressed_owner) {
        state.hover_start.reset();
        return;
    }
    // Listens in the capture phase so that a button handling the press, and perhaps stopping it,
    // still dismisses its tooltip. The refresh takes down one that is already showing.
    window.on_mouse_event<MouseDownEvent>([hitbox = *hitbox_, key = state_key_ + "#tooltip"](
                                              const MouseDownEvent&, DispatchPhase phase, Window& w, App&) {
        if (phase == DispatchPhase::Capture && hitbox.is_hovered(w)) {
            w.state_by_key<TooltipState>(key).dismissed = true;
            w.state_by_key<TooltipPressState>("#tooltip-press").pressed_owner = hitbox.bounds;
            w.refresh();
        }
    });
    // Reads the application's clock and not the system's, so time moved by hand in a test drives
    // the delay too.
    TimePoint now = app.dispatcher().clock().now();
    if (!state.hover_start) {
        state.hover_start = now;
        state.position = window.mouse_position();
        // The window is looked up by id when the timer fires, because it may have closed by then.
        state.owner = hitbox_->bounds;
        // Wake up when the delay has passed.
        auto weak_window = window.id();
        timer(kTooltipDelay)
            .then([weak_window, &app] {
                if (Window* w = app.window(weak_window))
                    w->refresh();
            })
            .detach();
        return;
    }
    if (hitbox_->bounds != state.owner) {
        state.dismissed = true;
        return;
    }
    // Other repaints can come before the timer: one at 300 ms returns here, while the one the
    // timer asks for at 500 ms goes on.
    if (now - *state.hover_start < kTooltipDelay)
        return;
    // Uses the position noted when the hover began, so the tooltip does not follow the pointer.
    // Its content is built only on paints that get this far.
    window.defer_draw(anchored().beside(state.owner, state.position).child(tooltip_(window, app)), {}, 100);
}

} // namespace gui
