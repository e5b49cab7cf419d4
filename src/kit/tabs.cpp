#include "kit/tabs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/drag.h"
#include "gui/scroll_handle.h"
#include "gui/window.h"
#include "kit/theme.h"

namespace kit {
namespace {

// How wide a faded edge is, and in how many steps it fades. A tab scrolled into view
// clears the fade by as much, so that it is drawn whole.
constexpr float kFadeWidth = 24;
constexpr int kFadeSteps = 8;

// What a tab strip keeps between frames.
struct StripState {
    gui::ScrollHandle scroll;
    // The selection last scrolled into view.
    std::optional<std::size_t> revealed;
    bool revealed_once = false;
    // A press on the strip: where, and the offset then; a drag once it moved far enough.
    std::optional<float> press_x;
    float press_offset = 0;
    bool dragging = false;
};

// The payload of a drag that scrolls a strip: no target takes it.
struct StripDrag { };

// The offset (negative, as `ScrollHandle` has it) that shows `tab` (left, right, in the
// content) whole in a viewport `width` wide now scrolled to `offset`, keeping it clear
// of the faded edges where there is room.
float offset_revealing(float left, float right, float width, float offset, float max_offset)
{
    float shown_left = -offset;
    if (left - kFadeWidth < shown_left)
        shown_left = left - kFadeWidth;
    else if (right + kFadeWidth > shown_left + width)
        shown_left = std::min(left - kFadeWidth, right + kFadeWidth - width);
    return std::clamp(-shown_left, max_offset, 0.f);
}

// Holds one element and notes where its layout node is, so its bounds can be read once the
// frame is laid out.
class LayoutProbe final : public gui::Element {
public:
    LayoutProbe(gui::AnyElement inner, std::shared_ptr<gui::LayoutId> slot)
        : inner_(std::move(inner))
        , slot_(std::move(slot))
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        *slot_ = inner_.request_layout(window, app);
        return *slot_;
    }
    void prepaint(gui::Bounds, gui::Window& window, gui::App& app) override { inner_.prepaint(window, app); }
    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { inner_.paint(window, app); }

private:
    gui::AnyElement inner_;
    std::shared_ptr<gui::LayoutId> slot_;
};

// The scrolled part of a tab bar: the tabs in a row that scrolls sideways, its state kept
// by its place in the window.
class TabStrip final : public gui::Element {
public:
    struct Colors {
        gui::Hsla fade; // what the bar is drawn over
        gui::Hsla divider; // between the scrolled tabs and trailing ones
    };
    enum class Trailing : bool { No, Yes };

    TabStrip(gui::ElementId id, std::vector<gui::AnyElement> tabs, std::optional<std::size_t> selected, Colors colors,
        Trailing trailing)
        : id_(std::move(id))
        , tabs_(std::move(tabs))
        , selected_(selected)
        , colors_(colors)
        , trailing_(trailing)
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        auto& slot = window.element_state<std::shared_ptr<StripState>>(gui::ElementId(id_.text + "#state"));
        if (!slot)
            slot = std::make_shared<StripState>();
        state_ = slot;
        auto row
            = gui::h_flex().id(id_).min_w(gui::px(0)).gap(gui::px(2)).overflow_x_scroll().track_scroll(state_->scroll);
        for (std::size_t i = 0; i < tabs_.size(); ++i) {
            if (selected_ == i)
                row.child(LayoutProbe(std::move(tabs_[i]), selected_layout_));
            else
                row.child(std::move(tabs_[i]));
        }
        row_ = std::move(row);
        return row_.request_layout(window, app);
    }

    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        hitbox_ = window.insert_hitbox(bounds);
        reveal_selected(bounds, window);
        row_.prepaint(window, app);
    }

    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        row_.paint(window, app);
        const gui::Point offset = state_->scroll.offset();
        const gui::Point max = state_->scroll.max_offset();
        if (offset.x < -0.5f)
            paint_fade(bounds, Edge::Left, window);
        if (offset.x > max.x + 0.5f)
            paint_fade(bounds, Edge::Right, window);
        // Trailing tabs beside scrolled ones are set apart, so they do not read as the next
        // tab half shown.
        if (max.x < 0 && trailing_ == Trailing::Yes)
            window.paint_quad(
                { gui::bounds(bounds.right() - 1, bounds.top() + bounds.size.height / 4, 1, bounds.size.height / 2), {},
                    colors_.divider, {}, gui::transparent_black() });
        register_drag(window);
    }

private:
    enum class Edge { Left, Right };

    void reveal_selected(gui::Bounds bounds, gui::Window& window)
    {
        StripState& s = *state_;
        // A selected trailing tab is kept as none: the scrolled tab later made at its index
        // (a list just created where "Manage tabs" stood) is a new selection to reveal.
        const std::optional<std::size_t> scrolled = selected_ && *selected_ < tabs_.size() ? selected_ : std::nullopt;
        if (s.revealed_once && s.revealed == scrolled)
            return;
        s.revealed = scrolled;
        s.revealed_once = true;
        if (!scrolled)
            return;
        const gui::Bounds tab = window.layout_bounds(*selected_layout_);
        const float content = window.layout_content_size(row_.layout_id()).width;
        const float max_offset = std::min(0.f, bounds.size.width - content);
        const float left = tab.left() - bounds.left();
        s.scroll.set_offset(
            { offset_revealing(left, left + tab.size.width, bounds.size.width, s.scroll.offset().x, max_offset), 0 });
    }

    // Steps of the bar's colour, opaque at the edge, clear towards the tabs.
    void paint_fade(gui::Bounds bounds, Edge edge, gui::Window& window) const
    {
        const float width = std::min(kFadeWidth, bounds.size.width / 2);
        const float step = width / kFadeSteps;
        for (int i = 0; i < kFadeSteps; ++i) {
            const float alpha = 1.f - (float(i) + 0.5f) / kFadeSteps;
            const float x = edge == Edge::Left ? bounds.left() + float(i) * step : bounds.right() - float(i + 1) * step;
            window.paint_quad({ gui::bounds(x, bounds.top(), step, bounds.size.height), {}, colors_.fade.opacity(alpha),
                {}, gui::transparent_black() });
        }
    }

    void register_drag(gui::Window& window) const
    {
        const gui::Hitbox hitbox = *hitbox_;
        const std::shared_ptr<StripState> state = state_;
        window.on_mouse_event<gui::MouseDownEvent>(
            [hitbox, state](const gui::MouseDownEvent& e, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
                if (phase != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !hitbox.is_hovered(w))
                    return;
                if (state->scroll.max_offset().x >= 0)
                    return;
                state->press_x = e.position.x;
                state->press_offset = state->scroll.offset().x;
                state->dragging = false;
            });
        window.on_mouse_event<gui::MouseMoveEvent>(
            [state](const gui::MouseMoveEvent& e, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
                if (phase != gui::DispatchPhase::Bubble || !state->press_x)
                    return;
                if (e.pressed_button != gui::MouseButton::Left) {
                    state->press_x.reset();
                    return;
                }
                const float moved = e.position.x - *state->press_x;
                if (!state->dragging) {
                    if (std::abs(moved) < gui::kDragThreshold)
                        return;
                    // A window drag: the release that ends it clicks no tab.
                    state->dragging = true;
                    w.start_drag({ typeid(StripDrag), std::make_shared<StripDrag>(), {}, {} });
                }
                const float next = std::clamp(state->press_offset + moved, state->scroll.max_offset().x, 0.f);
                state->scroll.set_offset({ next, 0 });
                w.redraw_scrolled();
            });
        window.on_mouse_event<gui::MouseUpEvent>(
            [state](const gui::MouseUpEvent&, gui::DispatchPhase phase, gui::Window&, gui::App&) {
                if (phase != gui::DispatchPhase::Bubble)
                    return;
                state->press_x.reset();
                state->dragging = false;
            });
    }

    gui::ElementId id_;
    std::vector<gui::AnyElement> tabs_;
    std::optional<std::size_t> selected_;
    Colors colors_;
    Trailing trailing_;
    std::shared_ptr<gui::LayoutId> selected_layout_ = std::make_shared<gui::LayoutId>(0);
    // Per frame.
    std::shared_ptr<StripState> state_;
    gui::AnyElement row_;
    std::optional<gui::Hitbox> hitbox_;
};

} // namespace

gui::AnyElement TabBar::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    auto f = on_click_;
    auto make_tab = [&](std::size_t i, gui::AnyElement content) {
        bool selected = selected_ == i;
        auto tab = gui::h_flex()
                       .id(gui::ElementId("tab", std::int64_t(i)))
                       .state_selected(selected)
                       .flex_none()
                       .gap(gui::rems(0.375f))
                       .p_x(gui::rems(0.75f))
                       .h(gui::px(theme.font_size * 2))
                       .border_b(gui::px(2))
                       .border_color(selected ? c.foreground : gui::transparent_black())
                       .text_color(selected ? c.foreground : c.muted_foreground)
                       .text_size(gui::rems(0.875f))
                       .font_weight(gui::FontWeight::Medium)
                       .whitespace_nowrap()
                       .cursor_pointer()
                       .hover([fg = c.foreground](gui::Style& s) { s.text_color(fg); })
                       .child(std::move(content));
        if (f)
            tab.on_click([f, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(i, w, app); });
        return gui::AnyElement(std::move(tab));
    };
    std::vector<gui::AnyElement> tabs;
    tabs.reserve(tabs_.size());
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs.push_back(make_tab(i, std::move(tabs_[i])));
    auto bar = gui::h_flex()
                   .id(id_)
                   .min_w(gui::px(0))
                   .gap(gui::px(2))
                   .border_b()
                   .border_color(c.border)
                   .child(TabStrip(tab_strip_id(id_), std::move(tabs), selected_,
                       { fade_color_.value_or(c.background), c.border },
                       trailing_.empty() ? TabStrip::Trailing::No : TabStrip::Trailing::Yes));
    for (std::size_t k = 0; k < trailing_.size(); ++k)
        bar.child(make_tab(tabs_.size() + k, std::move(trailing_[k])));
    return bar;
}

} // namespace kit
