/*
 * Lays out panels along one axis with thin draggable lines between them. Each frame the group
 * finds its kept state in the window, builds a flex box from the kept sizes and wraps every panel
 * in a probe that writes the size it really got back into that state. Pressing a handle records
 * the pointer and the measured sizes of its two neighbours; moves then turn the distance from that
 * point into new kept sizes, which the next frame lays out. The element, the probes and the mouse
 * listeners share one state object.
 */
#include "kit/resizable.h"

#include <algorithm>
#include <memory>

#include "gui/window.h"
#include "kit/theme.h"

namespace kit {
namespace {

using State = ResizablePanelGroup::State;

// One panel's settings as the owner gave them this frame. `initial` is read only when the state is
// created, while the range applies at every layout and drag.
struct PanelSizing {
    std::optional<float> initial;
    float min = 0, max = 0;
};

// Lays out its child unchanged and notes the size it got.
class SizeProbe final : public gui::Element {
public:
    SizeProbe(gui::AnyElement child, std::shared_ptr<State> state, std::size_t index, PanelAxis axis)
        : child_(std::move(child))
        , state_(std::move(state))
        , index_(index)
        , axis_(axis)
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        return child_.request_layout(window, app);
    }
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        // Noted at every layout, because a flexible panel has no kept size and a sized one may
        // have been shrunk below its own. A drag has to start from what is on screen.
        if (index_ < state_->measured.size())
            state_->measured[index_] = axis_ == PanelAxis::Horizontal ? bounds.size.width : bounds.size.height;
        child_.prepaint(window, app);
    }
    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { child_.paint(window, app); }

private:
    gui::AnyElement child_;
    std::shared_ptr<State> state_;
    std::size_t index_;
    PanelAxis axis_;
};

// Applies a drag of `delta` px on the handle after panel `a`, keeping both neighbours in
// their ranges (as laid out when the drag began).
void apply_drag(State& state, const std::vector<PanelSizing>& sizings, float delta)
{
    const State::Drag& drag = *state.drag;
    std::size_t a = drag.handle, b = a + 1;
    // The limits of `delta` that keep both panels in range. With 400 and 600 px laid out and
    // ranges of 250 to 1500 and 100 to infinity, lo is max(-150, -infinity) = -150 and hi is
    // min(1100, 500) = 500.
    float lo = std::max(sizings[a].min - drag.size_a, drag.size_b - sizings[b].max);
    float hi = std::min(sizings[a].max - drag.size_a, drag.size_b - sizings[b].min);
    // If no shift suits both ranges, the sizes stay put; `std::clamp` also requires lo <= hi. For
    // example, a panel squeezed to 200 with minimum 250, beside one already at its minimum, gives
    // lo = 50 and hi = 0.
    delta = lo > hi ? 0 : std::clamp(delta, lo, hi);
    // A flexible neighbour stays flexible and takes up the change by itself. Only when both are
    // flexible does the first one become sized, since otherwise nothing would record the drag.
    bool a_fixed = state.sizes[a].has_value(), b_fixed = state.sizes[b].has_value();
    // Counted from the size at the start of the drag, not from the last move, so a pointer that
    // overshoots a limit and comes back meets the handle where it left it.
    if (a_fixed || !b_fixed)
        state.sizes[a] = drag.size_a + delta;
    if (b_fixed)
        state.sizes[b] = drag.size_b - delta;
}

// Builds the group's box each frame from the kept sizes.
class PanelGroupElement final : public gui::Element {
public:
    PanelGroupElement(gui::ElementId id, PanelAxis axis, gui::Style style,
        std::vector<std::vector<gui::AnyElement>> panels, std::vector<PanelSizing> sizings)
        : id_(std::move(id))
        , axis_(axis)
        , style_(std::move(style))
        , panels_(std::move(panels))
        , sizings_(std::move(sizings))
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        // The suffix keeps this entry apart from whatever else is stored under the group's own id.
        auto& slot = window.element_state<std::shared_ptr<State>>(gui::ElementId(id_.text + "#panels"));
        // A changed number of panels starts afresh, dropping dragged sizes and any drag under way,
        // because both refer to panels by index.
        if (!slot || slot->sizes.size() != sizings_.size()) {
            slot = std::make_shared<State>();
            // The upper bound is raised to the minimum where a range is reversed: with min 300 and
            // max 200, the size becomes 300.
            for (const PanelSizing& sizing : sizings_)
                slot->sizes.push_back(sizing.initial
                        ? std::optional(std::clamp(*sizing.initial, sizing.min, std::max(sizing.min, sizing.max)))
                        : std::nullopt);
            slot->measured.assign(sizings_.size(), 0);
        }
        // Building moves the panels' children out of this element, so it can be done once per
        // element; `prepaint` and `paint` then work on the tree kept here.
        root_ = build(slot, app);
        return root_.request_layout(window, app);
    }
    void prepaint(gui::Bounds, gui::Window& window, gui::App& app) override { root_.prepaint(window, app); }
    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { root_.paint(window, app); }

    gui::AnyElement build(const std::shared_ptr<State>& state, gui::App& app)
    {
        const auto& c = Theme::of(app).colors;
        const bool horizontal = axis_ == PanelAxis::Horizontal;
        auto group = gui::div();
        group.style() = style_;
        group.id(id_);
        if (horizontal)
            group.flex_row();
        else
            group.flex_col();
        auto sizings = sizings_;
        auto along = [horizontal](gui::Point p) { return horizontal ? p.x : p.y; };
        for (std::size_t i = 0; i < panels_.size(); ++i) {
            if (i > 0) {
                // Handle n sits between panels n and n + 1, so a group of three panels has handles
                // 0 and 1.
                std::size_t handle = i - 1;
                auto grip = gui::div()
                                .id(gui::ElementId(id_.text + "-handle", std::int64_t(handle)))
                                .absolute()
                                .cursor(horizontal ? gui::CursorStyle::ResizeColumn : gui::CursorStyle::ResizeRow)
                                .on_mouse_down(gui::MouseButton::Left,
                                    [state, handle, along](const gui::MouseDownEvent& e, gui::Window& w, gui::App&) {
                                        state->drag = State::Drag { handle, along(e.position), state->measured[handle],
                                            state->measured[handle + 1] };
                                        w.stop_propagation();
                                    });
                // The line takes up only 1 px of the layout. The grip lies over it and reaches 3
                // px to each side, giving 7 px to grab without moving the panels apart.
                if (horizontal)
                    grip.top(gui::px(0)).bottom(gui::px(0)).left(gui::px(-3)).w(gui::px(7));
                else
                    grip.left(gui::px(0)).right(gui::px(0)).top(gui::px(-3)).h(gui::px(7));
                auto line = gui::div().flex_none().relative_position().bg(c.border).child(std::move(grip));
                if (horizontal)
                    line.w(gui::px(1));
                else
                    line.h(gui::px(1));
                group.child(std::move(line));
            }
            const PanelSizing& sizing = sizings_[i];
            auto panel = gui::v_flex()
                             .id(gui::ElementId(id_.text + "-panel", std::int64_t(i)))
                             .overflow_hidden()
                             .children(std::move(panels_[i]));
            // With no growth, sized panels keep their size when there is room to spare, and the
            // flexible ones take the rest.
            if (auto size = state->sizes[i]) {
                // A sized panel gives up space, down to its minimum, before a flexible
                // one is pressed below its own.
                panel.flex_grow(0).flex_shrink(1).flex_basis(gui::px(*size));
                if (horizontal)
                    panel.min_w(gui::px(sizing.min));
                else
                    panel.min_h(gui::px(sizing.min));
            } else {
                panel.flex_1();
                if (horizontal)
                    panel.min_w(gui::px(sizing.min));
                else
                    panel.min_h(gui::px(sizing.min));
                // An infinite maximum means no limit, so none is passed to the layout.
                if (sizing.max < std::numeric_limits<float>::infinity()) {
                    if (horizontal)
                        panel.max_w(gui::px(sizing.max));
                    else
                        panel.max_h(gui::px(sizing.max));
                }
            }
            group.child(gui::AnyElement(std::make_unique<SizeProbe>(std::move(panel), state, i, axis_)));
        }
        // Listens on the whole group, as the pointer soon leaves the narrow grip during a drag.
        group.on_mouse_move([state, sizings, along](const gui::MouseMoveEvent& e, gui::Window& w, gui::App&) {
            if (!state->drag)
                return;
            // The button may have been released where this group did not hear of it; the drag must
            // not resume when the pointer comes back.
            if (e.pressed_button != gui::MouseButton::Left) {
                state->drag.reset();
                return;
            }
            apply_drag(*state, sizings, along(e.position) - state->drag->start);
            w.refresh();
        });
        group.on_any_mouse_up([state](const gui::MouseUpEvent&, gui::Window&, gui::App&) { state->drag.reset(); });
        return group;
    }

private:
    gui::ElementId id_;
    PanelAxis axis_;
    gui::Style style_;
    std::vector<std::vector<gui::AnyElement>> panels_; // each panel's children
    std::vector<PanelSizing> sizings_;
    gui::AnyElement root_;
};

} // namespace

ResizablePanelGroup::ResizablePanelGroup(gui::ElementId id, PanelAxis axis)
    : id_(std::move(id))
    , axis_(axis)
{
    // The zero minimums let the group become smaller than its content inside a flex container.
    // Being set first, these defaults can be overridden by the caller's styling.
    style_.size_full().flex_grow().flex_shrink().min_w(gui::px(0)).min_h(gui::px(0)); // fills its container
}

gui::AnyElement ResizablePanelGroup::into_element() &&
{
    std::vector<PanelSizing> sizings;
    std::vector<std::vector<gui::AnyElement>> contents;
    // Both lists are filled in the same order, so one index finds a panel's settings, its children
    // and its kept size.
    for (ResizablePanel& p : panels_) {
        sizings.push_back({ p.size_, p.min_, p.max_ });
        contents.push_back(std::move(p.children_));
    }
    return gui::AnyElement(std::make_unique<PanelGroupElement>(
        std::move(id_), axis_, std::move(style_), std::move(contents), std::move(sizings)));
}

} // namespace kit
