#include "kit/popover.h"

#include "gui/tab_order.h"
#include "kit/actions.h"
#include "kit/theme.h"

namespace kit {
namespace {

// Space between the trigger and the content.
constexpr float kGap = 4;

bool is_top(gui::Corner corner)
{
    return corner == gui::Corner::TopLeft || corner == gui::Corner::TopRight;
}

} // namespace

bool focus_is_inside(const gui::FocusHandle& handle, const gui::Window& window)
{
    auto focused = window.focused();
    if (!handle || !focused)
        return false;
    if (*focused == handle.id())
        return true;
    // The path is the last frame's: it only speaks for the focused element it was built for.
    const auto& path = window.focus_path();
    return !path.empty() && path.front() == *focused && handle.contains_focused(window);
}

void PopoverState::request_open(bool open, gui::Window& window, gui::Context<PopoverState>& cx)
{
    if (!open)
        return_focus(window);
    if (!controlled_ && open_ != open) {
        open_ = open;
        cx.notify();
    }
    if (on_open_change_) {
        auto f = on_open_change_; // the handler may replace itself through a re-render
        f(open, window, cx);
    }
}

void PopoverState::return_focus(gui::Window& window)
{
    if (!previous_focus_)
        return;
    gui::FocusId previous = *std::exchange(previous_focus_, std::nullopt);
    if (!focus_is_inside(frame_focus_, window) && !focus_is_inside(focus_, window))
        return; // focus went somewhere else on purpose
    if (previous)
        gui::FocusHandle::from_id(previous).focus(window);
    else
        window.blur();
}

// Builds the popover when the frame lays it out, where its place in the tree (and so the
// key of its state) is known.
class PopoverElement final : public gui::Element {
public:
    explicit PopoverElement(Popover config)
        : config_(std::move(config))
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        std::string key = window.global_id(&config_.id_) + "#popover";
        state_ = window.use_keyed_state<PopoverState>(key, [](gui::Context<PopoverState>&) { return PopoverState {}; });
        root_ = state_->update(
            app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { return build(s, window, cx); });
        return root_.request_layout(window, app);
    }

    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        state_->update(app, [&](PopoverState& s, gui::Context<PopoverState>&) { s.trigger_bounds_ = bounds; });
        root_.prepaint(window, app);
        if (!overlay_)
            return;
        // Placed against the whole trigger, so switching sides to fit the window moves the
        // content across the trigger rather than over it.
        window.with_element_id(&config_.id_, [&] {
            window.defer_draw(gui::anchored()
                                  .around(bounds)
                                  .anchor(config_.anchor_)
                                  .offset({ 0, is_top(config_.anchor_) ? kGap : -kGap })
                                  .child(std::move(overlay_)),
                bounds.origin, 1);
        });
    }

    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { root_.paint(window, app); }

private:
    gui::AnyElement build(PopoverState& s, gui::Window& window, gui::Context<PopoverState>& cx)
    {
        s.controlled_ = config_.open_.has_value();
        s.on_open_change_ = config_.on_open_change_;
        s.focus_ = config_.focus_;
        const bool open = config_.open_.value_or(s.open_);
        if (open && !s.shown_) {
            s.previous_focus_ = window.focused().value_or(0);
            s.focus_handle().focus(window);
        } else if (!open && s.shown_) {
            s.return_focus(window); // closed by the owner
        }
        s.shown_ = open;

        auto weak = cx.weak_entity();
        gui::Div box;
        box.style() = config_.style_;
        box.id(config_.id_)
            .relative_position()
            .child(std::move(config_.trigger_))
            .on_click([weak, open](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                (void)weak.update(
                    app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.request_open(!open, w, cx); });
            })
            // Enter or Space on a focused trigger that does nothing of its own.
            .on_action<gui::Activate>([weak, open](const gui::Activate&, gui::Window& w, gui::App& app) {
                (void)weak.update(
                    app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.request_open(!open, w, cx); });
            });
        overlay_ = open && config_.content_ ? frame(s, window, cx) : gui::AnyElement();
        return box;
    }

    gui::AnyElement frame(PopoverState& s, gui::Window& window, gui::Context<PopoverState>& cx)
    {
        auto weak = cx.weak_entity();
        auto close = [weak](gui::Window& w, gui::App& app) {
            (void)weak.update(
                app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.request_open(false, w, cx); });
        };
        auto frame = gui::div()
                         .occlude()
                         .key_context("Popover")
                         .track_focus(s.frame_focus_)
                         .focus_trap()
                         .on_action<Cancel>([close](const Cancel&, gui::Window& w, gui::App& app) { close(w, app); });
        if (config_.overlay_closable_)
            frame.on_mouse_down_out([weak, close](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
                auto state = weak.upgrade();
                // A press on the trigger is its own toggle.
                if (state && !state->read(app).trigger_bounds_.contains(e.position))
                    close(w, app);
            });
        if (config_.framed_) {
            const Theme& theme = Theme::of(cx);
            frame.bg(theme.colors.popover)
                .text_color(theme.colors.popover_foreground)
                .border()
                .border_color(theme.colors.border)
                .rounded(gui::px(theme.radius))
                .shadow_md()
                .p(gui::rems(0.75f));
        }
        frame.child(config_.content_(s, window, cx));
        return frame;
    }

    Popover config_;
    std::optional<gui::Entity<PopoverState>> state_;
    gui::AnyElement root_;
    gui::AnyElement overlay_; // the content in its frame, while open
};

gui::AnyElement Popover::into_element() &&
{
    return PopoverElement(std::move(*this));
}

} // namespace kit
