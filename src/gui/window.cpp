/*
 * Drives a window's frame from the request to the finished output. Requests set one dirty flag and
 * ask the platform for a frame. `draw` then sets aside the last frame's output and repeats
 * `begin_frame` and `draw_attempt` until an attempt holds, and `end_frame` makes the result
 * current. An attempt lays out the tree, prepaints it, settles the hover and paints, in that
 * order, since painting relies on the hitboxes gathered before it. The style, id, mask and offset
 * stacks are shared by the elements being built, so what is pushed has to be popped in reverse
 * order.
 */
#include "gui/window.h"

#include <algorithm>
#include <limits>

#include "gui/action.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "gui/platform.h"
#include "gui/text_system.h"
#include "gui/view_record.h"

namespace gui {

namespace {

using detail::ViewRecord;

} // namespace

std::unique_ptr<PlatformWindow> HeadlessPlatform::open_window(Window&, const WindowOptions& options)
{
    return std::make_unique<HeadlessWindow>(options.size, appearance_);
}

// ---- window ----

Window::Window(App& app, WindowId id, const WindowOptions& options)
    : app_(app)
    , id_(id)
{
    // May come back null, which is why the methods below test `platform_` and fall back to an
    // empty size, scale 1 and the light appearance.
    platform_ = app.platform().open_window(*this, options);
    if (platform_)
        platform_->set_title(options.title);
    last_appearance_ = appearance();
}

// Defaulted here rather than in the header, where `PlatformWindow` and `ViewRecord` are only
// declared: destroying the `unique_ptr` members needs the complete types.
Window::~Window() = default;

void Window::set_platform_window(std::unique_ptr<PlatformWindow> platform)
{
    platform_ = std::move(platform);
    // Taken as the new baseline, so the next `check_appearance` does not report the swap itself as
    // a change.
    last_appearance_ = appearance();
}

Subscription Window::observe_appearance(std::function<void(Window&, App&)> f)
{
    return appearance_observers_.insert(0, std::move(f));
}

void Window::check_appearance()
{
    Appearance now = appearance();
    if (now == last_appearance_)
        return;
    // Stored before the observers run, so a nested check made by one of them finds nothing new and
    // returns.
    last_appearance_ = now;
    // Colours chosen by appearance are read while rendering.
    refresh();
    // An observer may destroy this window. The weak pointer is a local, so it can still be asked
    // after `this` is gone; an observer cancelled during the loop is skipped through `active`.
    auto alive = std::weak_ptr<int>(alive_);
    for (const auto& entry : appearance_observers_.snapshot(0)) {
        if (alive.expired())
            return;
        if (entry->active)
            entry->callback(*this, app_);
    }
}

void Window::set_root(std::function<AnyElement(Window&, App&)> render_root, EntityId root_view)
{
    render_root_ = std::move(render_root);
    root_view_ = root_view;
    refresh();
}

void Window::refresh()
{
    // The caller changed something the view records cannot see.
    drop_views();
    redraw();
}

void Window::redraw_scrolled()
{
    // Views that read a handle see its version change.
    redraw();
}

void Window::redraw_around()
{
    note_volatile();
    redraw();
}

void Window::redraw()
{
    // A dirty window outside a frame needs no second request. While drawing, the call goes
    // through, because the frame being built may already have passed what changed.
    if (dirty_ && !drawing_)
        return;
    dirty_ = true;
    if (platform_)
        platform_->request_frame();
}

Point Window::mouse_position() const
{
    // Marks the records being captured, so that `draw` drops them once the pointer has moved. Code
    // here that reads `mouse_position_` directly leaves no such mark.
    for (ViewRecord* capture : captures_)
        capture->reads_mouse = true;
    return mouse_position_;
}

bool Window::draw_if_dirty()
{
    if (!dirty_)
        return false;
    draw();
    return true;
}

Size Window::viewport_size() const
{
    return platform_ ? platform_->content_size() : Size {};
}
float Window::scale_factor() const
{
    return platform_ ? platform_->scale_factor() : 1.f;
}
Appearance Window::appearance() const
{
    return platform_ ? platform_->appearance() : Appearance::Light;
}
void Window::activate_window()
{
    if (platform_)
        platform_->activate();
}
bool Window::is_window_active() const
{
    return platform_ && platform_->is_active();
}
void Window::set_title(const std::string& title)
{
    if (platform_)
        platform_->set_title(title);
}

void Window::on_next_frame(std::function<void(Window&, App&)> f)
{
    next_frame_.push_back(std::move(f));
    redraw();
}

void Window::request_animation_frame()
{
    // What animates changes every frame without telling anyone.
    note_volatile();
    // Cleared at the start of each `draw`, so an animation has to ask again in every frame it
    // runs.
    animation_requested_ = true;
    if (platform_)
        platform_->request_frame();
}

// Resets what one attempt builds. It runs again for each retry, so nothing from an abandoned
// attempt leaks into the next.
void Window::begin_frame(bool first_attempt)
{
    layout_.clear();
    scene_.clear();
    primitive_masks_.clear();
    // Entry 0 stands for "no clip" and must exist. After the swap in `draw` the vector may be
    // empty or hold old entries; resizing to 1 handles both.
    mask_entries_.resize(1);
    record_ops_.clear();
    rendered_.clear();
    text_style_stack_ = { base_text_style_ };
    id_stack_.clear();
    masks_.clear();
    offsets_.clear();
    opacities_.clear();
    hitboxes_.clear();
    groups_.clear();
    mouse_listeners_.clear();
    dispatch_nodes_.clear();
    dispatch_nodes_.push_back({});
    // Behind every element of every focus path: Tab moves the keyboard unless one took it.
    auto move = [](TabDirection direction) {
        return [direction](const Action&, Window& window, App& app) {
            if (!window.move_focus(direction))
                app.propagate();
        };
    };
    dispatch_nodes_[0].actions.push_back({ typeid(FocusNext), DispatchPhase::Bubble, move(TabDirection::Forward) });
    dispatch_nodes_[0].actions.push_back(
        { typeid(FocusPrevious), DispatchPhase::Bubble, move(TabDirection::Backward) });
    dispatch_stack_ = { 0 };
    // Only the first attempt still holds the last frame's handler; a retry would overwrite it with
    // one from the abandoned attempt, and `end_frame` would compare against the wrong one.
    if (first_attempt)
        previous_input_handler_ = std::move(input_handler_);
    input_handler_.reset();
    next_views_.clear();
    view_keys_.clear();
    duplicate_keys_.clear();
    frozen_keys_.clear();
    frozen_nodes_.clear();
    replayed_.clear();
    rejected_.clear();
    move_.reset();
    moves_differ_ = false;
    captures_.clear();
    attempt_failed_ = false;
    hover_final_ = false;
    deferred_.clear();
    records_built_ = false;
    open_records_ = 0;
    frame_cursor_.reset();
    // Mark and sweep: a state asked for during the attempt is marked used again, and `end_frame`
    // erases the rest.
    for (auto& [key, slot] : element_states_)
        slot.used = false;
    for (auto& [key, slot] : keyed_states_)
        slot.used = false;
}

void Window::draw()
{
    if (drawing_)
        return;
    drawing_ = true;
    // Cleared before anything is built, so a change made while drawing leaves the window dirty for
    // a following frame.
    dirty_ = false;
    ++frame_number_;
    animation_requested_ = false;
    // Moved out first: a callback registered during this frame, or by one of these callbacks,
    // waits for the next one.
    auto callbacks = std::move(next_frame_);
    next_frame_.clear();
    app_.batch([&] {
        FrameInputs inputs { viewport_size(), scale_factor(), appearance(), rem_size_, base_text_style_,
            is_window_active(), modifiers_, focused_, focus_visible_, focus_path_, pressed_button_, pressed_hitbox_,
            active_drag_.has_value(), active_drag_ ? active_drag_->type : std::type_index(typeid(void)) };
        if (!view_caching_ || last_inputs_ != inputs)
            views_.clear();
        in_frame_ = true;
        last_inputs_ = std::move(inputs);
        if (mouse_position_ != last_mouse_position_)
            drop_views_reading([](const ViewRecord& record) { return record.reads_mouse; });
        last_mouse_position_ = mouse_position_;
        // The last frame's runs, for the views reused now.
        scene_.swap(last_primitives_);
        // These swaps happen once, before the attempts, so a retry still finds the last frame's
        // runs; `begin_frame` clears only the current side.
        std::swap(primitive_masks_, last_primitive_masks_);
        std::swap(mask_entries_, last_mask_entries_);
        std::swap(record_ops_, last_record_ops_);
        std::swap(hitboxes_, last_hitboxes_);
        std::swap(mouse_listeners_, last_mouse_listeners_);
        std::swap(dispatch_nodes_, last_dispatch_nodes_);
        const auto hovered = hovered_hitboxes_;
        const auto hovered_order = hovered_order_;
        reused_any_ = false;
        for (int attempt = 0;; ++attempt) {
            // Once a run has been moved out of the last frame it cannot be taken again, so later
            // attempts render everything. Attempts 0, 1 and 2 may reuse views; from attempt 3 on
            // none is, which limits how often misfits can cost a retry.
            reuse_ = view_caching_ && !reused_any_ && !drop_after_frame_ && attempt < 3;
            // Every attempt starts from the hover the last frame left.
            hovered_hitboxes_ = hovered;
            hovered_order_ = hovered_order;
            begin_frame(attempt == 0);
            if (draw_attempt())
                break;
            // Without their records these views render in the next attempt instead of being
            // rejected again.
            for (const auto& key : rejected_)
                views_.erase(key);
        }
        end_frame();
    });
    drawing_ = false;
    // Run after `drawing_` is cleared, so a callback can ask for a frame or draw one; each gets
    // its own batch.
    for (auto& callback : callbacks)
        app_.batch([&] { callback(*this, app_); });
}

// Builds one version of the frame and returns false when it has to be built again. The guard below
// resets the app's rendering window on the early returns too.
bool Window::draw_attempt()
{
    struct Rendering {
        App& app;
        ~Rendering() { app.set_rendering_window(nullptr); }
    } rendering { app_ };
    app_.set_rendering_window(this);
    AnyElement root = render_root_ ? render_root_(*this, app_) : AnyElement(Empty {});
    Size viewport = viewport_size();
    LayoutId root_id = root.request_layout(*this, app_);
    layout_.compute(root_id, viewport);
    // A reused view whose parent asks what it was not asked before, or whose size
    // changed: draw again, rendering it. Nothing was taken from the last frame yet. The
    // records are dropped only after both checks: the second reads records the first may
    // have named.
    std::vector<std::size_t> misfits;
    // A tag indexes `frozen_keys_`, which runs parallel to `frozen_nodes_`, so both checks can
    // collect into one list. A view named twice is harmless: the second erase finds nothing.
    for (std::uint32_t tag : layout_.missed())
        misfits.push_back(tag);
    for (std::size_t i = 0; i < frozen_nodes_.size(); ++i)
        if (layout_.bounds(frozen_nodes_[i].first).size != frozen_nodes_[i].second->layout_size)
            misfits.push_back(i);
    for (std::size_t tag : misfits) {
        note_misfit(frozen_keys_[tag]);
        views_.erase(frozen_keys_[tag]);
    }
    if (!misfits.empty())
        return false;
    root.prepaint(*this, app_);
    // The preview keeps the pointer at the spot where it was grabbed: with the pointer at (200,
    // 100) and a grab offset of (10, 5) it is placed at (190, 95).
    if (active_drag_ && active_drag_->preview)
        defer_draw(active_drag_->preview(*this, app_), mouse_position_ - active_drag_->grab_offset,
            std::numeric_limits<int>::max());

    // Overlays: laid out against the whole window after the tree, so their hitboxes
    // sit above everything painted before them.
    std::size_t laid_out = 0;
    auto lay_out_overlays = [&] {
        // Sorts only what is not laid out yet. Priorities 2 and 0 become 0, 2; a 1 added while
        // painting then stays behind them, as 0, 2, 1.
        std::stable_sort(deferred_.begin() + std::ptrdiff_t(laid_out), deferred_.end(),
            [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; });
        for (; laid_out < deferred_.size(); ++laid_out) {
            Deferred& d = deferred_[laid_out];
            text_style_stack_.push_back(d.text_style);
            // Restores the ids around the place that deferred the element, so its global ids and
            // the state kept under them do not depend on when it is drawn.
            auto saved_ids = std::exchange(id_stack_, d.ids);
            LayoutId id = d.element.request_layout(*this, app_);
            // Overlays take their content size, not the whole window.
            LayoutStyle wrapper_style;
            wrapper_style.align_items = Align::Start;
            LayoutId wrapper = layout_.add_node(wrapper_style, std::span<const LayoutId>(&id, 1));
            layout_.compute(wrapper, viewport);
            with_element_offset(d.origin, [&] { d.element.prepaint(*this, app_); });
            id_stack_ = std::move(saved_ids);
            text_style_stack_.pop_back();
        }
    };
    lay_out_overlays();
    update_hovered();
    hover_final_ = true;
    check_replayed_scrolls();
    // Prepainting can compute further layouts, such as list rows and overlays, so missed questions
    // are checked again before painting moves on.
    for (std::uint32_t tag : layout_.missed())
        note_misfit(frozen_keys_[tag]);
    if (attempt_failed_ || !layout_.missed().empty())
        return false;

    root.paint(*this, app_);
    // Tooltips are added while painting, once this frame's hover state is known.
    lay_out_overlays();
    // Goes by index and rereads the size because painting may defer more overlays; these are laid
    // out at the end of the round, before their own turn to paint.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        Deferred& d = deferred_[i];
        text_style_stack_.push_back(d.text_style);
        auto saved_ids = std::exchange(id_stack_, d.ids);
        d.element.paint(*this, app_);
        id_stack_ = std::move(saved_ids);
        text_style_stack_.pop_back();
        lay_out_overlays();
    }
    return !attempt_failed_ && layout_.missed().empty();
}

void Window::end_frame()
{
    // A key used twice in a frame cannot tell its places apart, so neither record is kept for
    // reuse.
    for (const auto& key : duplicate_keys_)
        next_views_.erase(key);
    views_.swap(next_views_);
    next_views_.clear();
    if (!view_caching_ || std::exchange(drop_after_frame_, false))
        views_.clear();
    scene_.set_move(moves_differ_ ? std::nullopt : move_);
    moved_listeners_ = std::ranges::any_of(
        mouse_listeners_, [](const MouseListener& listener) { return listener.shift != Point {}; });
    in_frame_ = false;
    if (misfits_.size() > 64)
        std::erase_if(misfits_, [&](const auto& entry) { return entry.second < frame_number_; });

    std::erase_if(element_states_, [](const auto& entry) { return !entry.second.used; });
    std::erase_if(keyed_states_, [](const auto& entry) { return !entry.second.used; });
    app_.text_system().finish_frame();
    if (platform_)
        platform_->set_cursor(frame_cursor_.value_or(CursorStyle::Arrow));

    reveal_focus_ = false;
    focused_bounds_.reset();
    std::vector<int> path = dispatch_path();
    // The path runs from leaf to root, so its front must carry the focused id for the element to
    // count as painted.
    note_focus_painted(focused_ && !path.empty() && dispatch_nodes_[std::size_t(path.front())].focus == *focused_);
    // The old path is kept before the new one is filled in, so that `handle_focus_changes` has
    // both.
    previous_focus_path_ = std::move(focus_path_);
    focus_path_.clear();
    for (int node : path)
        if (dispatch_nodes_[node].focus)
            focus_path_.push_back(dispatch_nodes_[node].focus);
    handle_focus_changes();
    // Compares identity. The old handler is held until after this test, so a new one cannot pass
    // for it by landing at the same address.
    if (platform_ && input_handler_ != previous_input_handler_)
        platform_->input_method_changed(false);
    previous_input_handler_.reset();
}

// ---- layout ----

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children)
{
    return layout_.add_node(style.to_layout(rem_size_), children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure)
{
    return layout_.add_measured(style.to_layout(rem_size_), std::move(measure));
}

Bounds Window::layout_bounds(LayoutId id) const
{
    return layout_.bounds(id).offset(element_offset());
}

Size Window::layout_content_size(LayoutId id) const
{
    return layout_.content_size(id);
}

void Window::compute_layout(LayoutId root, Size available)
{
    layout_.compute(root, available);
}

void Window::push_text_style(const TextStyleRefinement& refinement)
{
    // Refines a copy of the enclosing style, so fields left unset are inherited. The caller pops
    // it, and the stack must not be empty, which `begin_frame` ensures by seeding it.
    TextStyle style = text_style_stack_.back();
    refinement.apply_to(style, rem_size_);
    text_style_stack_.push_back(std::move(style));
}

// Enclosing ids `list` and `row` with an own id `x` give `list/row/x`; with a null `own` the
// result is `list/row`, and outside any element it is empty.
std::string Window::global_id(const ElementId* own) const
{
    std::string result;
    for (const ElementId* id : id_stack_) {
        if (!result.empty())
            result += '/';
        result += id->text;
    }
    if (own) {
        if (!result.empty())
            result += '/';
        result += own->text;
    }
    return result;
}

} // namespace gui
