#include "gui/window.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <variant>

#include "gui/action.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "gui/platform.h"
#include "gui/text_system.h"

namespace gui {

namespace detail {

// What one view built in a frame, and what that depended on (see window.h).
struct ViewRecord {
    enum Run { kPrimitives, kHitboxes, kListeners, kDispatch, kPrepaintMasks, kPaintMasks, kRecordOps, kRuns };
    struct Range {
        std::int64_t begin = 0, end = 0;
    };

    std::string key;
    // Where it was drawn, and in which clips (mask entries of the frame that holds it).
    Bounds bounds;
    Size layout_size;
    std::uint32_t prepaint_mask = 0, paint_mask = 0;
    float opacity = 1;
    TextStyle text_style;
    std::shared_ptr<const LayoutEngine::Answers> layout;
    LayoutId layout_id = 0;
    // Its runs in the frame that holds them, and where the reuse in this frame put them.
    Range runs[kRuns];
    std::int64_t shift[kRuns] = {};
    int dispatch_parent = 0;
    std::uint32_t first_hitbox_id = 0;
    // Where the reuse in this frame moves it, and the clip its prepaint sits in now.
    Point delta;
    std::uint32_t moved_prepaint_mask = 0;
    // What it read.
    std::vector<EntityId> entities;
    std::vector<std::uint32_t> hovered;
    std::vector<std::pair<std::uint32_t, bool>> expected_hover; // asked before the hover was known
    std::vector<std::string> states, keyed;
    std::vector<std::pair<ScrollVersion, std::uint64_t>> scrolls; // with the version last read
    bool reads_mouse = false;
    bool uncacheable = false;
    // What it did besides its runs, done again on reuse.
    std::vector<std::pair<CursorStyle, Hitbox>> cursors;
    std::vector<std::pair<FocusHandle, std::shared_ptr<InputHandler>>> inputs;
    // The views inside it, reused with it.
    std::vector<std::string> nested;
    // A value computed while building (reused_value.h) instead of runs.
    std::shared_ptr<const void> value;
    std::type_index value_type = typeid(void);

    // Whether its output still holds somewhere else: where it read the pointer, or told the
    // platform where its text is, it does not.
    bool movable() const { return !reads_mouse && inputs.empty(); }
    bool scrolls_changed() const
    {
        return std::ranges::any_of(scrolls, [](const auto& read) { return *read.first != read.second; });
    }
};

} // namespace detail

namespace {

using detail::ViewRecord;

// Maps a mask entry of the last frame, inside a view's run or the one around it, to the
// entry of this frame.
std::uint32_t remap_mask(std::uint32_t mask, ViewRecord::Range old_run, std::int64_t shift, std::uint32_t outer)
{
    return std::int64_t(mask) < old_run.begin ? outer : std::uint32_t(std::int64_t(mask) + shift);
}

void translate(Primitive& primitive, Point delta)
{
    std::visit(
        [&](auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, PathPrimitive>) {
                for (Point& point : kind.points)
                    point = point + delta;
            } else if constexpr (std::is_same_v<K, TextPrimitive>) {
                kind.origin = kind.origin + delta;
            } else {
                kind.bounds = kind.bounds.offset(delta);
            }
        },
        primitive.kind);
}

template<typename T> void sort_unique(std::vector<T>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Both sorted.
bool intersects(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j)
            return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

} // namespace

// ---- focus handles ----

FocusHandle FocusHandle::create()
{
    FocusHandle handle;
    handle.id_ = std::make_shared<const FocusId>(App::current().next_id());
    return handle;
}

void FocusHandle::focus(Window& window) const
{
    window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const
{
    return id_ && window.focused() == *id_;
}

bool FocusHandle::contains_focused(const Window& window) const
{
    if (!id_)
        return false;
    const auto& path = window.focus_path();
    return std::find(path.begin(), path.end(), *id_) != path.end();
}

bool Hitbox::is_hovered(const Window& window) const
{
    return window.is_hitbox_hovered(id);
}

bool Hitbox::is_press_target(const Window& window) const
{
    return window.press_target() == id;
}

std::unique_ptr<PlatformWindow> HeadlessPlatform::open_window(Window&, const WindowOptions& options)
{
    return std::make_unique<HeadlessWindow>(options.size, appearance_);
}

// ---- window ----

Window::Window(App& app, WindowId id, const WindowOptions& options)
    : app_(app)
    , id_(id)
{
    platform_ = app.platform().open_window(*this, options);
    if (platform_)
        platform_->set_title(options.title);
    last_appearance_ = appearance();
}

Window::~Window() = default;

void Window::set_platform_window(std::unique_ptr<PlatformWindow> platform)
{
    platform_ = std::move(platform);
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
    last_appearance_ = now;
    // Colours chosen by appearance are read while rendering.
    refresh();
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
    if (dirty_ && !drawing_)
        return;
    dirty_ = true;
    if (platform_)
        platform_->request_frame();
}

void Window::entity_notified(EntityId id)
{
    drop_views_reading([id](const ViewRecord& record) {
        return std::binary_search(record.entities.begin(), record.entities.end(), id);
    });
    if (rendered_.contains(id))
        redraw();
}

void Window::note_rendered(EntityId id)
{
    rendered_.insert(id);
    for (ViewRecord* capture : captures_)
        capture->entities.push_back(id);
}

void Window::note_scroll_read(const ScrollVersion& version)
{
    // The version of the last read counts: a container reads its handle again after
    // clamping it. A change after the view's last read makes it render next frame.
    for (ViewRecord* capture : captures_) {
        auto found = std::ranges::find_if(capture->scrolls, [&](const auto& read) { return read.first == version; });
        if (found != capture->scrolls.end())
            found->second = *version;
        else
            capture->scrolls.emplace_back(version, *version);
    }
}

void Window::drop_views_reading(auto&& reads)
{
    std::erase_if(views_, [&](const auto& entry) { return !entry.second || reads(*entry.second); });
}

void Window::drop_views()
{
    // Asked while drawing (a list that learnt its rows' heights): what this frame records
    // may already be out of date, starting with the views around the caller. The records
    // views of this frame already took stay until the frame ends.
    if (in_frame_) {
        note_volatile();
        drop_after_frame_ = true;
        reuse_ = false;
        return;
    }
    views_.clear();
}

void Window::set_view_caching(bool on)
{
    view_caching_ = on;
    drop_views();
}

void Window::note_volatile()
{
    for (ViewRecord* capture : captures_)
        capture->uncacheable = true;
}

void Window::note_element_state(const std::string& key)
{
    for (ViewRecord* capture : captures_)
        capture->states.push_back(key);
}

void Window::note_keyed_state(const std::string& key)
{
    for (ViewRecord* capture : captures_)
        capture->keyed.push_back(key);
}

Point Window::mouse_position() const
{
    for (ViewRecord* capture : captures_)
        capture->reads_mouse = true;
    return mouse_position_;
}

bool Window::is_hitbox_hovered(std::uint32_t id) const
{
    if (drawing_ && !hover_final_) {
        // Before this frame's hover is known (prepaint), a region counts as hovered when the
        // one at its place in the last frame was.
        bool hovered = hovered_hitboxes_.contains(id);
        for (std::size_t i = hitboxes_.size(); i-- > 0;)
            if (hitboxes_[i].hitbox.id == id) {
                hovered = i < last_hitboxes_.size() && hovered_hitboxes_.contains(last_hitboxes_[i].hitbox.id);
                break;
            }
        // Kept only if this frame's hover agrees, as the next frame will ask it.
        for (ViewRecord* capture : captures_)
            capture->expected_hover.emplace_back(id, hovered);
        return hovered;
    }
    for (ViewRecord* capture : captures_)
        capture->hovered.push_back(id);
    return hovered_hitboxes_.contains(id);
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
    animation_requested_ = true;
    if (platform_)
        platform_->request_frame();
}

void Window::begin_frame(bool first_attempt)
{
    layout_.clear();
    scene_.clear();
    primitive_masks_.clear();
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
    dirty_ = false;
    ++frame_number_;
    animation_requested_ = false;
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
            reuse_ = view_caching_ && !reused_any_ && !drop_after_frame_ && attempt < 3;
            // Every attempt starts from the hover the last frame left.
            hovered_hitboxes_ = hovered;
            hovered_order_ = hovered_order;
            begin_frame(attempt == 0);
            if (draw_attempt())
                break;
            for (const auto& key : rejected_)
                views_.erase(key);
        }
        end_frame();
    });
    drawing_ = false;
    for (auto& callback : callbacks)
        app_.batch([&] { callback(*this, app_); });
}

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
    if (active_drag_ && active_drag_->preview)
        defer_draw(active_drag_->preview(*this, app_), mouse_position_ - active_drag_->grab_offset,
            std::numeric_limits<int>::max());

    // Overlays: laid out against the whole window after the tree, so their hitboxes
    // sit above everything painted before them.
    std::size_t laid_out = 0;
    auto lay_out_overlays = [&] {
        std::stable_sort(deferred_.begin() + std::ptrdiff_t(laid_out), deferred_.end(),
            [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; });
        for (; laid_out < deferred_.size(); ++laid_out) {
            Deferred& d = deferred_[laid_out];
            text_style_stack_.push_back(d.text_style);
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
    for (std::uint32_t tag : layout_.missed())
        note_misfit(frozen_keys_[tag]);
    if (attempt_failed_ || !layout_.missed().empty())
        return false;

    root.paint(*this, app_);
    // Tooltips are added while painting, once this frame's hover state is known.
    lay_out_overlays();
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
    note_focus_painted(focused_ && !path.empty() && dispatch_nodes_[std::size_t(path.front())].focus == *focused_);
    previous_focus_path_ = std::move(focus_path_);
    focus_path_.clear();
    for (int node : path)
        if (dispatch_nodes_[node].focus)
            focus_path_.push_back(dispatch_nodes_[node].focus);
    handle_focus_changes();
    if (platform_ && input_handler_ != previous_input_handler_)
        platform_->input_method_changed(false);
    previous_input_handler_.reset();
}

void Window::handle_focus_changes()
{
    auto contains = [](const std::vector<FocusId>& path, FocusId id) {
        return std::find(path.begin(), path.end(), id) != path.end();
    };
    std::vector<FocusId> lost, gained;
    for (FocusId id : previous_focus_path_)
        if (!contains(focus_path_, id))
            lost.push_back(id);
    for (FocusId id : focus_path_)
        if (!contains(previous_focus_path_, id))
            gained.push_back(id);
    if (lost.empty() && gained.empty())
        return;
    app_.defer([this, lost, gained, alive = std::weak_ptr<int>(alive_)](App& app) {
        if (alive.expired())
            return;
        for (FocusId id : lost)
            for (const auto& entry : focus_out_listeners_.snapshot(id))
                if (entry->active)
                    entry->callback(*this, app);
        for (FocusId id : gained)
            for (const auto& entry : focus_in_listeners_.snapshot(id))
                if (entry->active)
                    entry->callback(*this, app);
    });
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> f)
{
    return focus_in_listeners_.insert(handle.id(), std::move(f));
}

Subscription Window::on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> f)
{
    return focus_out_listeners_.insert(handle.id(), std::move(f));
}

void Window::focus(const FocusHandle& handle)
{
    if (!handle)
        return;
    ++focus_requests_;
    if (focused_ == handle.id())
        return;
    focused_ = handle.id();
    focus_painted_ = false;
    focus_neighbours_ = {};
    if (platform_)
        platform_->input_method_changed(true);
    refresh();
}

std::vector<TabNode> Window::tab_nodes(const std::vector<DispatchNode>& nodes)
{
    std::vector<TabNode> out;
    out.reserve(nodes.size());
    for (const DispatchNode& node : nodes)
        out.push_back({ node.parent, node.focus, node.role });
    return out;
}

void Window::note_focus_painted(bool painted)
{
    // Gone since the last frame, whose nodes are still at hand: remember what was beside it.
    if (!painted && focus_painted_) {
        const auto nodes = tab_nodes(last_dispatch_nodes_);
        focus_neighbours_ = { next_tab_stop(nodes, focused_, TabDirection::Forward).value_or(0),
            next_tab_stop(nodes, focused_, TabDirection::Backward).value_or(0) };
    }
    if (painted)
        focus_neighbours_ = {};
    focus_painted_ = painted;
}

bool Window::move_focus(TabDirection direction)
{
    std::optional<FocusId> next = next_tab_stop(tab_nodes(dispatch_nodes_), focused_, direction, focus_neighbours_);
    if (!next)
        return false;
    focus_visible_ = true;
    reveal_focus_ = true;
    refresh();
    focus(FocusHandle::from_id(*next));
    return true;
}

void Window::report_focused_bounds(Bounds bounds)
{
    focused_bounds_ = bounds;
    ++focused_bounds_reports_;
}

void Window::note_focus_scrolled(Point delta)
{
    if (focused_bounds_)
        focused_bounds_ = focused_bounds_->offset(delta);
}

void Window::focus_after_press(const FocusHandle& handle)
{
    const bool pending = press_focus_.has_value();
    press_focus_ = handle;
    if (pending)
        return;
    press_focus_requests_ = focus_requests_;
    app_.defer([id = id_](App& app) {
        Window* window = app.window(id);
        if (!window)
            return;
        std::optional<FocusHandle> handle = std::exchange(window->press_focus_, std::nullopt);
        if (handle && window->focus_requests_ == window->press_focus_requests_)
            window->focus(*handle);
    });
}

void Window::blur()
{
    if (!focused_)
        return;
    focused_.reset();
    focus_painted_ = false;
    focus_neighbours_ = {};
    if (platform_)
        platform_->input_method_changed(true);
    refresh();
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
    TextStyle style = text_style_stack_.back();
    refinement.apply_to(style, rem_size_);
    text_style_stack_.push_back(std::move(style));
}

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

// ---- hit testing and painting ----

void Window::push_mask(Bounds mask)
{
    const std::uint32_t parent = top_mask();
    mask_entries_.push_back({ mask, clip_to(mask, parent), parent });
    masks_.push_back(std::uint32_t(mask_entries_.size() - 1));
}

Hitbox Window::insert_hitbox(Bounds bounds, HitboxBehavior behavior)
{
    const std::uint32_t mask = top_mask();
    // Ids are never reused: listeners kept from an earlier frame still name their region.
    Hitbox hitbox { next_hitbox_id_++, clip_to(bounds, mask) };
    hitboxes_.push_back({ hitbox, behavior, false, bounds, mask });
    return hitbox;
}

float Window::covered_controls(Bounds area, Bounds owner) const
{
    float covered = 0;
    for (const auto& entry : hitboxes_) {
        const Bounds& b = entry.hitbox.bounds;
        if (!entry.takes_presses || b.empty() || b.intersects(owner))
            continue;
        Bounds overlap = b.intersect(area);
        covered += overlap.size.width * overlap.size.height / (b.size.width * b.size.height);
    }
    return covered;
}

void Window::take_presses(const Hitbox& hitbox)
{
    for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it)
        if (it->hitbox.id == hitbox.id) {
            it->takes_presses = true;
            return;
        }
}

void Window::update_hovered()
{
    std::vector<std::uint32_t> order;
    for (std::size_t i = hitboxes_.size(); i-- > 0;) {
        if (!hitboxes_[i].hitbox.bounds.contains(mouse_position_))
            continue;
        order.push_back(hitboxes_[i].hitbox.id);
        if (hitboxes_[i].behavior == HitboxBehavior::BlockMouse)
            break;
    }
    std::set<std::uint32_t> hovered(order.begin(), order.end());
    hovered_order_ = std::move(order);
    if (hovered == hovered_hitboxes_)
        return;
    std::vector<std::uint32_t> changed;
    std::set_symmetric_difference(hovered.begin(), hovered.end(), hovered_hitboxes_.begin(), hovered_hitboxes_.end(),
        std::back_inserter(changed));
    hovered_hitboxes_ = std::move(hovered);
    if (drawing_) {
        // A view reused in this frame was painted with the old hover (it moved under the
        // pointer, or what is above it changed): draw again, rendering it.
        for (const ViewRecord* record : replayed_)
            if (intersects(record->hovered, changed)) {
                rejected_.push_back(record->key);
                attempt_failed_ = true;
            }
        return;
    }
    drop_views_reading([&](const ViewRecord& record) { return intersects(record.hovered, changed); });
    redraw();
}

void Window::push_group(const std::string& name, const Hitbox& hitbox)
{
    groups_[name].push_back(hitbox);
}

void Window::pop_group(const std::string& name)
{
    auto found = groups_.find(name);
    if (found != groups_.end() && !found->second.empty())
        found->second.pop_back();
}

std::optional<Hitbox> Window::group_hitbox(const std::string& name) const
{
    auto found = groups_.find(name);
    if (found == groups_.end() || found->second.empty())
        return std::nullopt;
    // A group around the view is not part of what it could reuse.
    for (ViewRecord* capture : captures_)
        if (found->second.back().id < capture->first_hitbox_id)
            capture->uncacheable = true;
    return found->second.back();
}

bool Window::is_pressed(std::uint32_t hitbox_id) const
{
    return pressed_button_ == MouseButton::Left && pressed_hitbox_ == hitbox_id;
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox)
{
    for (ViewRecord* capture : captures_)
        capture->cursors.emplace_back(style, hitbox);
    if (hitbox.is_hovered(*this))
        frame_cursor_ = style;
}

namespace {
Primitive make_primitive(auto kind, std::optional<Bounds> clip, float opacity)
{
    return Primitive { std::move(kind), clip, opacity };
}
} // namespace

void Window::paint_quad(const QuadPrimitive& quad)
{
    primitive_masks_.push_back(top_mask());
    scene_.push(make_primitive(quad, content_mask(), current_opacity()));
}

void Window::paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows)
{
    for (const auto& shadow : shadows) {
        Bounds box = bounds.offset(shadow.offset);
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
    deferred_.push_back({ std::move(element), origin, priority, text_style(), id_stack_ });
}

// ---- reused views ----

std::optional<LayoutId> Window::begin_view(detail::ViewSlot& slot, EntityId entity)
{
    note_rendered(entity);
    std::string key = global_id();
    key += '#';
    key += std::to_string(entity);
    if (auto reused = begin_slot(slot, std::move(key)))
        return reused;
    slot.fresh->entities.push_back(entity);
    return std::nullopt;
}

namespace {

// A part or value belongs to the view it is built in (the first entity its capture
// holds): views of one kind shown in turn at one place, as the lists of a page's tabs
// are, must not take each other's.
std::string owned_key(const ViewRecord* view, std::string path, std::string_view kind, const std::string& key)
{
    path += kind;
    path += key;
    if (view && !view->entities.empty()) {
        path += '@';
        path += std::to_string(view->entities.front());
    }
    return path;
}

} // namespace

std::optional<LayoutId> Window::begin_part(detail::ViewSlot& slot, const std::string& key)
{
    ViewRecord* view = captures_.empty() ? nullptr : captures_.back();
    if (auto reused = begin_slot(slot, owned_key(view, global_id(), "#part#", key)))
        return reused;
    // The state the view read so far may have gone into the part. (The element states it
    // keeps alive are its own: the view renders whenever the part is reused alone.) The
    // scroll positions it read place the part, they do not go into it: a part moves with
    // them, as a view does.
    ViewRecord& part = *slot.fresh;
    if (!view) {
        part.uncacheable = true;
        return std::nullopt;
    }
    part.entities = view->entities;
    part.reads_mouse = view->reads_mouse;
    part.uncacheable = view->uncacheable;
    return std::nullopt;
}

std::shared_ptr<const void> Window::begin_value(detail::ViewSlot& slot, const std::string& key, std::type_index type)
{
    ViewRecord* view = captures_.empty() ? nullptr : captures_.back();
    slot.key = owned_key(view, global_id(), "#value#", key);
    slot.reused = nullptr;
    slot.fresh.reset();
    const bool first = view_keys_.insert(slot.key).second;
    if (!first)
        duplicate_keys_.insert(slot.key);
    if (reuse_ && first && view) {
        auto found = views_.find(slot.key);
        if (found != views_.end() && found->second && found->second->value && found->second->value_type == type
            && !found->second->scrolls_changed() && found->second->text_style == text_style()) {
            const ViewRecord& record = *found->second;
            take_reads(record);
            for (ViewRecord* capture : captures_)
                capture->nested.push_back(slot.key);
            // A copy: a later attempt of this frame may ask for it again.
            next_views_[slot.key] = std::make_unique<ViewRecord>(record);
            return record.value;
        }
    }
    slot.fresh = std::make_shared<ViewRecord>();
    ViewRecord& fresh = *slot.fresh;
    fresh.key = slot.key;
    fresh.text_style = text_style();
    fresh.value_type = type;
    if (view) {
        fresh.entities = view->entities;
        fresh.scrolls = view->scrolls;
        fresh.reads_mouse = view->reads_mouse;
        fresh.uncacheable = view->uncacheable;
    } else {
        fresh.uncacheable = true;
    }
    captures_.push_back(&fresh);
    return nullptr;
}

void Window::end_value(detail::ViewSlot& slot, std::shared_ptr<const void> value)
{
    captures_.pop_back();
    ViewRecord& record = *slot.fresh;
    // A value that looked at a hover would have to be checked against this frame's; one
    // that set a cursor or an input handler would have to set them again.
    if (record.uncacheable || !record.hovered.empty() || !record.expected_hover.empty() || !record.cursors.empty()
        || !record.inputs.empty())
        return;
    record.value = std::move(value);
    sort_unique(record.entities);
    sort_unique(record.states);
    sort_unique(record.keyed);
    for (ViewRecord* capture : captures_)
        capture->nested.push_back(slot.key);
    next_views_[slot.key] = std::make_unique<ViewRecord>(std::move(record));
    slot.fresh.reset();
}

void Window::keep_states_of(const ViewRecord& record)
{
    // The element states a reused view read stay alive and count as read again.
    for (const auto& key : record.states) {
        note_element_state(key);
        if (auto found = element_states_.find(key); found != element_states_.end())
            found->second.used = true;
    }
    for (const auto& key : record.keyed) {
        note_keyed_state(key);
        if (auto found = keyed_states_.find(key); found != keyed_states_.end())
            found->second.used = true;
    }
}

void Window::take_reads(const ViewRecord& record)
{
    // What a reused view or value read becomes a read of the views around it.
    for (EntityId id : record.entities)
        note_rendered(id);
    for (const auto& [version, seen] : record.scrolls)
        for (ViewRecord* capture : captures_)
            capture->scrolls.emplace_back(version, seen);
    keep_states_of(record);
    for (ViewRecord* capture : captures_)
        capture->reads_mouse = capture->reads_mouse || record.reads_mouse;
}

std::optional<LayoutId> Window::begin_slot(detail::ViewSlot& slot, std::string key)
{
    slot.key = std::move(key);
    slot.reused = nullptr;
    slot.fresh.reset();
    const std::optional<Point> origin = std::exchange(expected_origin_, std::nullopt);
    // The same view twice in one place: neither is kept.
    const bool first = view_keys_.insert(slot.key).second;
    if (!first)
        duplicate_keys_.insert(slot.key);
    auto misfit = misfits_.find(slot.key);
    if (reuse_ && first && (misfit == misfits_.end() || misfit->second < frame_number_)) {
        auto found = views_.find(slot.key);
        if (found != views_.end() && found->second && found->second->scrolls_changed()) {
            views_.erase(found);
            found = views_.end();
        }
        if (found != views_.end() && found->second && origin
            && hover_changes(*found->second, *origin - found->second->bounds.origin))
            found = views_.end();
        if (found != views_.end() && found->second) {
            ViewRecord& record = *found->second;
            slot.reused = &record;
            for (EntityId id : record.entities)
                note_rendered(id);
            for (const auto& [handle, version] : record.scrolls)
                for (ViewRecord* capture : captures_)
                    capture->scrolls.emplace_back(handle, version);
            LayoutId id = layout_.add_frozen(record.layout, std::uint32_t(frozen_keys_.size()));
            frozen_keys_.push_back(slot.key);
            frozen_nodes_.emplace_back(id, &record);
            return id;
        }
    }
    slot.fresh = std::make_shared<ViewRecord>();
    slot.fresh->key = slot.key;
    captures_.push_back(slot.fresh.get());
    return std::nullopt;
}

bool Window::hover_changes(const ViewRecord& record, Point delta) const
{
    // Whether a region whose hover the view read comes under the pointer, or leaves it, when
    // the view moves by `delta` (clipped by the clip it lands in; a clip of its own or a
    // region above it may still decide otherwise, which a second attempt then catches).
    const auto run = record.runs[ViewRecord::kHitboxes];
    for (auto i = run.begin; i < run.end; ++i) {
        const HitboxEntry& entry = last_hitboxes_[std::size_t(i)];
        if (!std::binary_search(record.hovered.begin(), record.hovered.end(), entry.hitbox.id))
            continue;
        const bool hovered = clip_to(entry.raw.offset(delta), top_mask()).contains(mouse_position_);
        if (hovered != hovered_hitboxes_.contains(entry.hitbox.id))
            return true;
    }
    return false;
}

void Window::note_misfit(const std::string& key)
{
    // A view that keeps landing where its record does not fit would cost a second attempt
    // every frame: it renders for a while instead.
    constexpr std::uint64_t kFrames = 60;
    misfits_[key] = frame_number_ + kFrames;
}

void Window::end_view_layout(detail::ViewSlot& slot, LayoutId root)
{
    captures_.pop_back();
    slot.fresh->layout_id = root;
    layout_.watch(root);
}

void Window::check_replayed_scrolls()
{
    // A container laid out in this frame may have moved a handle a reused view read.
    for (const ViewRecord* record : replayed_)
        if (record->scrolls_changed()) {
            rejected_.push_back(record->key);
            attempt_failed_ = true;
        }
}

void Window::replay_masks(ViewRecord& record, int run, Point delta)
{
    const auto old_run = record.runs[run];
    const std::uint32_t outer = top_mask();
    const std::int64_t shift = std::int64_t(mask_entries_.size()) - old_run.begin;
    record.shift[run] = shift;
    for (auto i = old_run.begin; i < old_run.end; ++i) {
        const MaskEntry& last = last_mask_entries_[std::size_t(i)];
        const std::uint32_t parent = remap_mask(last.parent, old_run, shift, outer);
        const Bounds raw = last.raw.offset(delta);
        mask_entries_.push_back({ raw, clip_to(raw, parent), parent });
    }
}

bool Window::begin_view_prepaint(detail::ViewSlot& slot, Bounds bounds)
{
    if (slot.fresh) {
        ViewRecord& record = *slot.fresh;
        record.bounds = bounds;
        record.layout_size = layout_.bounds(record.layout_id).size;
        record.prepaint_mask = top_mask();
        record.text_style = text_style();
        record.layout = layout_.answers(record.layout_id);
        record.runs[ViewRecord::kHitboxes].begin = std::int64_t(hitboxes_.size());
        record.runs[ViewRecord::kPrepaintMasks].begin = std::int64_t(mask_entries_.size());
        record.first_hitbox_id = next_hitbox_id_;
        captures_.push_back(&record);
        return false;
    }
    if (!slot.reused || attempt_failed_)
        return true;
    ViewRecord& record = *slot.reused;
    const Point delta = bounds.origin - record.bounds.origin;
    const bool moved = delta != Point {};
    // A move is taken only where it lands exactly where a rebuild would put the view.
    if (record.bounds.size != bounds.size || !(record.text_style == text_style())
        || (moved && (!record.movable() || record.bounds.origin + delta != bounds.origin))) {
        note_misfit(slot.key);
        attempt_failed_ = true;
        return true;
    }
    replayed_.push_back(&record);
    record.delta = delta;
    using R = ViewRecord;
    replay_masks(record, R::kPrepaintMasks, delta);
    record.moved_prepaint_mask = top_mask();
    const auto masks = record.runs[R::kPrepaintMasks];
    const auto mask_shift = record.shift[R::kPrepaintMasks];
    auto& run = record.runs[R::kHitboxes];
    record.shift[R::kHitboxes] = std::int64_t(hitboxes_.size()) - run.begin;
    for (auto i = run.begin; i < run.end; ++i) {
        HitboxEntry entry = last_hitboxes_[std::size_t(i)];
        entry.raw = entry.raw.offset(delta);
        entry.mask = remap_mask(entry.mask, masks, mask_shift, record.moved_prepaint_mask);
        entry.hitbox.bounds = clip_to(entry.raw, entry.mask);
        hitboxes_.push_back(entry);
    }
    return true;
}

void Window::end_view_prepaint(detail::ViewSlot& slot)
{
    captures_.pop_back();
    slot.fresh->runs[ViewRecord::kHitboxes].end = std::int64_t(hitboxes_.size());
    slot.fresh->runs[ViewRecord::kPrepaintMasks].end = std::int64_t(mask_entries_.size());
}

bool Window::begin_view_paint(detail::ViewSlot& slot)
{
    using R = ViewRecord;
    if (slot.fresh) {
        ViewRecord& record = *slot.fresh;
        record.opacity = current_opacity();
        record.paint_mask = top_mask();
        record.runs[R::kPrimitives].begin = std::int64_t(scene_.primitives().size());
        record.runs[R::kListeners].begin = std::int64_t(mouse_listeners_.size());
        record.runs[R::kDispatch].begin = std::int64_t(dispatch_nodes_.size());
        record.runs[R::kPaintMasks].begin = std::int64_t(mask_entries_.size());
        record.runs[R::kRecordOps].begin = std::int64_t(record_ops_.size());
        record.dispatch_parent = dispatch_stack_.back();
        captures_.push_back(&record);
        return false;
    }
    if (!slot.reused || attempt_failed_)
        return true;
    ViewRecord& record = *slot.reused;
    if (record.opacity != current_opacity()) {
        note_misfit(slot.key);
        attempt_failed_ = true;
        return true;
    }
    // From here on the last frame's runs are taken: this attempt has to stand.
    reused_any_ = true;
    const Point delta = record.delta;
    const bool moved = delta != Point {};
    auto& shift = record.shift;
    const auto& runs = record.runs;
    replay_masks(record, R::kPaintMasks, delta);
    const std::uint32_t outer = top_mask();
    if (moved) {
        // Painters may move the pixels inside the clip the views moved in.
        const Scene::Move move { outer ? mask_entries_[outer].clip : Bounds {}, delta };
        if (!outer || (move_ && (move_->area != move.area || move_->delta != move.delta)))
            moves_differ_ = true;
        move_ = move;
    }
    auto remap
        = [&](std::uint32_t mask) { return remap_mask(mask, runs[R::kPaintMasks], shift[R::kPaintMasks], outer); };

    shift[R::kPrimitives] = std::int64_t(scene_.primitives().size()) - runs[R::kPrimitives].begin;
    for (auto i = runs[R::kPrimitives].begin; i < runs[R::kPrimitives].end; ++i) {
        Primitive primitive = std::move(last_primitives_[std::size_t(i)]);
        const std::uint32_t mask = remap(last_primitive_masks_[std::size_t(i)]);
        if (moved)
            translate(primitive, delta);
        primitive.clip = mask ? std::optional(mask_entries_[mask].clip) : std::nullopt;
        primitive_masks_.push_back(mask);
        scene_.push(std::move(primitive));
    }
    shift[R::kListeners] = std::int64_t(mouse_listeners_.size()) - runs[R::kListeners].begin;
    for (auto i = runs[R::kListeners].begin; i < runs[R::kListeners].end; ++i) {
        MouseListener listener = std::move(last_mouse_listeners_[std::size_t(i)]);
        listener.shift = listener.shift + delta;
        mouse_listeners_.push_back(std::move(listener));
    }
    const int parent = dispatch_stack_.back();
    shift[R::kDispatch] = std::int64_t(dispatch_nodes_.size()) - runs[R::kDispatch].begin;
    for (auto i = runs[R::kDispatch].begin; i < runs[R::kDispatch].end; ++i) {
        DispatchNode node = std::move(last_dispatch_nodes_[std::size_t(i)]);
        node.parent = node.parent == record.dispatch_parent ? parent : int(node.parent + shift[R::kDispatch]);
        dispatch_nodes_.push_back(std::move(node));
    }
    shift[R::kRecordOps] = std::int64_t(record_ops_.size()) - runs[R::kRecordOps].begin;
    for (auto i = runs[R::kRecordOps].begin; i < runs[R::kRecordOps].end; ++i) {
        RecordOp op = std::move(last_record_ops_[std::size_t(i)]);
        if (auto* begin = std::get_if<RecordBegin>(&op)) {
            begin->mask = remap(begin->mask);
            begin->record.bounds = begin->record.bounds.offset(delta);
            begin->record.visible = is_visible(begin->record.bounds, begin->mask, begin->opaque);
        }
        apply_record_op(std::move(op));
    }

    for (const auto& [style, hitbox] : record.cursors)
        set_cursor_style(style, hitbox);
    for (const auto& [focus, handler] : record.inputs)
        handle_input(focus, handler);
    keep_states_of(record);
    for (ViewRecord* capture : captures_) {
        capture->hovered.insert(capture->hovered.end(), record.hovered.begin(), record.hovered.end());
        capture->reads_mouse = capture->reads_mouse || record.reads_mouse;
        capture->nested.push_back(slot.key);
        capture->nested.insert(capture->nested.end(), record.nested.begin(), record.nested.end());
    }

    // The views inside come along, their runs moved with this one's.
    for (const auto& key : record.nested) {
        auto found = views_.find(key);
        if (found == views_.end() || !found->second)
            continue;
        ViewRecord& inner = *found->second;
        inner.prepaint_mask = remap_mask(
            inner.prepaint_mask, runs[R::kPrepaintMasks], shift[R::kPrepaintMasks], record.moved_prepaint_mask);
        inner.paint_mask = remap(inner.paint_mask);
        inner.bounds = inner.bounds.offset(delta);
        for (int run = 0; run < R::kRuns; ++run) {
            inner.runs[run].begin += shift[run];
            inner.runs[run].end += shift[run];
        }
        inner.dispatch_parent = inner.dispatch_parent == record.dispatch_parent
            ? parent
            : int(inner.dispatch_parent + shift[R::kDispatch]);
        next_views_[key] = std::move(found->second);
    }
    for (int run = 0; run < R::kRuns; ++run) {
        record.runs[run].begin += shift[run];
        record.runs[run].end += shift[run];
    }
    record.dispatch_parent = parent;
    record.bounds = record.bounds.offset(delta);
    record.prepaint_mask = record.moved_prepaint_mask;
    record.paint_mask = outer;
    if (auto found = views_.find(slot.key); found != views_.end())
        next_views_[slot.key] = std::move(found->second);
    return true;
}

void Window::end_view_paint(detail::ViewSlot& slot)
{
    captures_.pop_back();
    ViewRecord& record = *slot.fresh;
    record.runs[ViewRecord::kPrimitives].end = std::int64_t(scene_.primitives().size());
    record.runs[ViewRecord::kListeners].end = std::int64_t(mouse_listeners_.size());
    record.runs[ViewRecord::kDispatch].end = std::int64_t(dispatch_nodes_.size());
    record.runs[ViewRecord::kPaintMasks].end = std::int64_t(mask_entries_.size());
    record.runs[ViewRecord::kRecordOps].end = std::int64_t(record_ops_.size());
    for (auto [id, hovered] : record.expected_hover) {
        record.uncacheable = record.uncacheable || hovered_hitboxes_.contains(id) != hovered;
        record.hovered.push_back(id);
    }
    record.expected_hover.clear();
    if (record.uncacheable || !record.layout)
        return;
    sort_unique(record.entities);
    sort_unique(record.hovered);
    sort_unique(record.states);
    sort_unique(record.keyed);
    for (ViewRecord* capture : captures_) {
        capture->nested.push_back(slot.key);
        capture->nested.insert(capture->nested.end(), record.nested.begin(), record.nested.end());
    }
    next_views_[slot.key] = std::make_unique<ViewRecord>(std::move(record));
    slot.fresh.reset();
}

// ---- element records ----

bool Window::is_visible(Bounds bounds, std::uint32_t mask, bool opaque) const
{
    return opaque && !bounds.intersect(clip_to({ { 0, 0 }, viewport_size() }, mask)).empty();
}

void Window::begin_record(const ElementId& id, Bounds bounds, bool focused)
{
    RecordBegin begin { {}, top_mask(), current_opacity() > 0 };
    begin.record.id = id.text;
    begin.record.focused = focused;
    begin.record.global_id = global_id();
    begin.record.bounds = bounds;
    begin.record.visible = is_visible(bounds, begin.mask, begin.opaque);
    apply_record_op(std::move(begin));
}

void Window::record_state(bool enabled, bool selected)
{
    if (open_records_ > 0)
        apply_record_op(std::pair { enabled, selected });
}

void Window::record_text(const std::string& text)
{
    if (open_records_ > 0)
        apply_record_op(text);
}

void Window::end_record()
{
    if (open_records_ > 0)
        apply_record_op(std::monostate {});
}

void Window::apply_record_op(RecordOp op)
{
    if (std::holds_alternative<RecordBegin>(op))
        ++open_records_;
    else if (std::holds_alternative<std::monostate>(op))
        --open_records_;
    record_ops_.push_back(std::move(op));
}

const std::vector<ElementRecord>& Window::records() const
{
    if (records_built_)
        return records_;
    records_.clear();
    std::vector<std::size_t> open;
    for (const RecordOp& op : record_ops_) {
        if (const auto* begin = std::get_if<RecordBegin>(&op)) {
            records_.push_back(begin->record);
            open.push_back(records_.size() - 1);
        } else if (open.empty()) {
            continue;
        } else if (const auto* state = std::get_if<std::pair<bool, bool>>(&op)) {
            records_[open.back()].enabled = state->first;
            records_[open.back()].selected = state->second;
        } else if (const auto* text = std::get_if<std::string>(&op)) {
            for (std::size_t index : open) {
                auto& record = records_[index];
                if (!record.text.empty())
                    record.text += ' ';
                record.text += *text;
            }
        } else {
            open.pop_back();
        }
    }
    records_built_ = true;
    return records_;
}

const ElementRecord* Window::find_record(const std::string& id) const
{
    for (const auto& record : records())
        if (record.id == id)
            return &record;
    return nullptr;
}

// ---- dispatch tree ----

void Window::begin_dispatch_node(const KeyContext* context, const FocusHandle* focus, FocusRole role)
{
    DispatchNode node;
    node.parent = dispatch_stack_.back();
    if (context)
        node.context.push_back(*context);
    if (focus && *focus)
        node.focus = focus->id();
    node.role = role;
    dispatch_nodes_.push_back(std::move(node));
    dispatch_stack_.push_back(int(dispatch_nodes_.size() - 1));
}

void Window::end_dispatch_node()
{
    if (dispatch_stack_.size() > 1)
        dispatch_stack_.pop_back();
}

void Window::note_listener_node()
{
    // Listeners on a node outside the view would not come back with its runs.
    for (ViewRecord* capture : captures_)
        if (dispatch_stack_.back() < capture->runs[ViewRecord::kDispatch].begin)
            capture->uncacheable = true;
}

void Window::on_key_down(std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].key_down.push_back(std::move(f));
}

void Window::on_key_up(std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].key_up.push_back(std::move(f));
}

void Window::on_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Bubble, std::move(f) });
}

void Window::capture_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    note_listener_node();
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Capture, std::move(f) });
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler)
{
    for (ViewRecord* capture : captures_)
        capture->inputs.emplace_back(focus, handler);
    if (focus.is_focused(*this))
        input_handler_ = std::move(handler);
}

std::vector<int> Window::dispatch_path() const
{
    // Without a focused element on screen, keys go to the first element that joined the
    // dispatch tree (the root view's own box, which holds the outermost key context).
    int leaf = dispatch_nodes_.size() > 1 ? 1 : 0;
    if (focused_)
        for (std::size_t i = dispatch_nodes_.size(); i-- > 0;)
            if (dispatch_nodes_[i].focus == *focused_) {
                leaf = int(i);
                break;
            }
    std::vector<int> path;
    for (int node = leaf; node >= 0 && !dispatch_nodes_.empty(); node = dispatch_nodes_[node].parent)
        path.push_back(node);
    return path;
}

std::vector<KeyContext> Window::context_stack() const
{
    std::vector<KeyContext> stack;
    auto path = dispatch_path();
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (const auto& context : dispatch_nodes_[*it].context)
            stack.push_back(context);
    return stack;
}

// ---- input dispatch ----

template<typename E> void Window::dispatch_mouse(const E& event)
{
    app_.batch([&] {
        // Listeners registered for this frame; a handler that re-renders replaces the
        // list, so work on a copy (of those for this event: most are for others).
        const std::type_index type = typeid(E);
        std::vector<MouseListener> listeners;
        for (const auto& listener : mouse_listeners_)
            if (listener.type == type)
                listeners.push_back(listener);
        propagate_ = true;
        auto call = [&](const MouseListener& listener, DispatchPhase phase) {
            // A listener of a moved view compares with the places it was painted at.
            if constexpr (requires { event.position; })
                if (listener.shift != Point {}) {
                    E moved = event;
                    moved.position = moved.position - listener.shift;
                    listener.f(&moved, phase, *this, app_);
                    return;
                }
            listener.f(&event, phase, *this, app_);
        };
        for (const auto& listener : listeners) {
            call(listener, DispatchPhase::Capture);
            if (!propagate_)
                return;
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            call(*it, DispatchPhase::Bubble);
            if (!propagate_)
                return;
        }
    });
}

void Window::settle_moved_listeners()
{
    // A press or a release may leave positions in state that later frames compare with
    // their own (where a drag started, a pending click): give every listener this frame's
    // places first. The frame drawn is the one on screen, so nothing needs presenting.
    if (!moved_listeners_ || drawing_)
        return;
    const bool was_dirty = dirty_;
    views_.clear();
    draw();
    if (was_dirty)
        redraw();
}

void Window::dispatch_mouse_down(const MouseDownEvent& event)
{
    settle_moved_listeners();
    // The pointer took over: controls stop showing where the keyboard is.
    focus_visible_ = false;
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    pressed_button_ = event.button;
    pressed_hitbox_.reset();
    if (!hovered_order_.empty())
        pressed_hitbox_ = hovered_order_.front();
    press_target_.reset();
    for (std::uint32_t id : hovered_order_) {
        auto entry
            = std::find_if(hitboxes_.begin(), hitboxes_.end(), [&](const HitboxEntry& e) { return e.hitbox.id == id; });
        if (entry != hitboxes_.end() && entry->takes_presses) {
            press_target_ = id;
            break;
        }
    }
    dispatch_mouse(event);
    // Listeners change state of their own (element states, open popovers) on a press.
    refresh();
}

void Window::dispatch_mouse_up(const MouseUpEvent& event)
{
    settle_moved_listeners();
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
    pressed_button_.reset();
    pressed_hitbox_.reset();
    // Drop targets saw the payload while the event was dispatched; the drag ends here.
    active_drag_.reset();
    refresh();
}

void Window::dispatch_mouse_move(const MouseMoveEvent& event)
{
    if (event.pressed_button)
        settle_moved_listeners();
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
    // The preview follows the pointer.
    if (active_drag_)
        refresh();
}

void Window::start_drag(ActiveDrag drag)
{
    active_drag_ = std::move(drag);
    refresh();
}

void Window::cancel_drag()
{
    if (!active_drag_)
        return;
    active_drag_.reset();
    refresh();
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& event)
{
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(event);
}

void Window::dispatch_modifiers_changed(const ModifiersChangedEvent& event)
{
    modifiers_ = event.modifiers;
    dispatch_mouse(event);
}

bool Window::dispatch_action_on_path(const Action& action, const std::vector<int>& path)
{
    auto run = [&](const DispatchNode::ActionListener& listener) {
        app_.take_propagate();
        listener.f(action, *this, app_);
        return !app_.take_propagate();
    };
    // Copy the listeners: a handler may cause a re-render that rebuilds the tree.
    auto nodes = dispatch_nodes_;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (const auto& listener : nodes[*it].actions)
            if (listener.phase == DispatchPhase::Capture && listener.type == action.type() && run(listener))
                return true;
    for (int node : path)
        for (const auto& listener : nodes[node].actions)
            if (listener.phase == DispatchPhase::Bubble && listener.type == action.type() && run(listener))
                return true;
    for (const auto& entry : app_.global_action_listeners().snapshot(0)) {
        if (!entry->active || entry->callback.type != action.type())
            continue;
        app_.take_propagate();
        entry->callback.f(action, app_);
        if (!app_.take_propagate())
            return true;
    }
    return false;
}

bool Window::dispatch_action(const Action& action)
{
    bool handled = false;
    app_.batch([&] { handled = dispatch_action_on_path(action, dispatch_path()); });
    return handled;
}

bool Window::dispatch_keystroke(const Keystroke& keystroke)
{
    modifiers_ = keystroke.modifiers;
    bool handled = false;
    app_.batch([&] {
        for (const auto& entry : app_.interceptors().snapshot(0))
            if (entry->active && entry->callback(keystroke, *this, app_)) {
                handled = true;
                return;
            }

        const std::vector<int> path = dispatch_path();
        const auto nodes = dispatch_nodes_;
        KeyDownEvent event { keystroke, false };
        propagate_ = true;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            for (const auto& listener : nodes[*it].key_down) {
                listener(event, DispatchPhase::Capture, *this, app_);
                if (!propagate_) {
                    handled = true;
                    return;
                }
            }

        std::vector<KeyContext> stack;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            for (const auto& context : nodes[*it].context)
                stack.push_back(context);
        const auto bindings = app_.keymap().matching(keystroke, stack);
        auto run_bindings = [&](BindingPrecedence precedence) {
            for (const KeyBinding* binding : bindings)
                if (binding->precedence == precedence && dispatch_action_on_path(*binding->action, path))
                    return true;
            return false;
        };
        if (run_bindings(BindingPrecedence::Normal)) {
            handled = true;
            return;
        }

        for (int node : path)
            for (const auto& listener : nodes[node].key_down) {
                listener(event, DispatchPhase::Bubble, *this, app_);
                if (!propagate_) {
                    handled = true;
                    return;
                }
            }

        if (run_bindings(BindingPrecedence::Fallback)) {
            handled = true;
            return;
        }

        if (keystroke.key_char && !keystroke.key_char->empty() && !keystroke.modifiers.blocks_text() && input_handler_
            && input_handler_->accepts_text_input()) {
            auto handler = input_handler_;
            handler->replace_text_in_range(std::nullopt, *keystroke.key_char);
            handled = true;
        }
    });
    return handled;
}

} // namespace gui
