#include "gui/window.h"

#include <algorithm>
#include <limits>

#include "gui/action.h"
#include "gui/input_handler.h"
#include "gui/keymap.h"
#include "gui/platform.h"
#include "gui/text_system.h"

namespace gui {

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
    if (dirty_ && !drawing_)
        return;
    dirty_ = true;
    if (platform_)
        platform_->request_frame();
}

void Window::entity_notified(EntityId id)
{
    if (rendered_.contains(id))
        refresh();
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
    refresh();
}

void Window::request_animation_frame()
{
    animation_requested_ = true;
    if (platform_)
        platform_->request_frame();
}

void Window::begin_frame()
{
    layout_.clear();
    scene_.clear();
    rendered_.clear();
    text_style_stack_ = { base_text_style_ };
    id_stack_.clear();
    masks_.clear();
    offsets_.clear();
    opacities_.clear();
    hitboxes_.clear();
    hitbox_behaviors_.clear();
    hitbox_takes_presses_.clear();
    groups_.clear();
    mouse_listeners_.clear();
    dispatch_nodes_.clear();
    dispatch_nodes_.push_back({});
    dispatch_stack_ = { 0 };
    previous_input_handler_ = std::move(input_handler_);
    input_handler_.reset();
    deferred_.clear();
    records_.clear();
    open_records_.clear();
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
        begin_frame();
        app_.set_rendering_window(this);
        AnyElement root = render_root_ ? render_root_(*this, app_) : AnyElement(Empty {});
        Size viewport = viewport_size();
        LayoutId root_id = root.request_layout(*this, app_);
        layout_.compute(root_id, viewport);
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
        app_.set_rendering_window(nullptr);
        end_frame();
    });
    drawing_ = false;
    for (auto& callback : callbacks)
        app_.batch([&] { callback(*this, app_); });
}

void Window::end_frame()
{
    std::erase_if(element_states_, [](const auto& entry) { return !entry.second.used; });
    std::erase_if(keyed_states_, [](const auto& entry) { return !entry.second.used; });
    app_.text_system().finish_frame();
    if (platform_)
        platform_->set_cursor(frame_cursor_.value_or(CursorStyle::Arrow));

    std::vector<int> path = dispatch_path();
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
    if (!handle || focused_ == handle.id())
        return;
    focused_ = handle.id();
    if (platform_)
        platform_->input_method_changed(true);
    refresh();
}

void Window::blur()
{
    if (!focused_)
        return;
    focused_.reset();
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

Hitbox Window::insert_hitbox(Bounds bounds, HitboxBehavior behavior)
{
    if (auto mask = content_mask())
        bounds = bounds.intersect(*mask);
    Hitbox hitbox { std::uint32_t(hitboxes_.size() + 1), bounds };
    hitboxes_.push_back(hitbox);
    hitbox_behaviors_.push_back(behavior);
    hitbox_takes_presses_.push_back(false);
    return hitbox;
}

void Window::take_presses(const Hitbox& hitbox)
{
    if (hitbox.id >= 1 && hitbox.id <= hitbox_takes_presses_.size())
        hitbox_takes_presses_[hitbox.id - 1] = true;
}

void Window::update_hovered()
{
    std::set<std::uint32_t> hovered;
    for (std::size_t i = hitboxes_.size(); i-- > 0;) {
        if (!hitboxes_[i].bounds.contains(mouse_position_))
            continue;
        hovered.insert(hitboxes_[i].id);
        if (hitbox_behaviors_[i] == HitboxBehavior::BlockMouse)
            break;
    }
    if (hovered != hovered_hitboxes_) {
        hovered_hitboxes_ = std::move(hovered);
        if (!drawing_)
            refresh();
    }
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
    return found->second.back();
}

bool Window::is_pressed(std::uint32_t hitbox_id) const
{
    return pressed_button_ == MouseButton::Left && pressed_hitbox_ == hitbox_id;
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& hitbox)
{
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
    scene_.push(make_primitive(quad, content_mask(), current_opacity()));
}

void Window::paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows)
{
    for (const auto& shadow : shadows) {
        Bounds box = bounds.offset(shadow.offset);
        box.origin = box.origin - Point { shadow.spread, shadow.spread };
        box.size
            = { std::max(0.f, box.size.width + 2 * shadow.spread), std::max(0.f, box.size.height + 2 * shadow.spread) };
        scene_.push(make_primitive(
            ShadowPrimitive { box, radii, shadow.color, shadow.blur }, content_mask(), current_opacity()));
    }
}

void Window::paint_path(std::vector<Point> points, Hsla color, float width)
{
    if (points.size() < 2)
        return;
    scene_.push(make_primitive(PathPrimitive { std::move(points), color, width }, content_mask(), current_opacity()));
}

void Window::paint_text(const TextPrimitive& text)
{
    scene_.push(make_primitive(text, content_mask(), current_opacity()));
}

void Window::paint_image(Bounds bounds, const Image& image, Corners<float> radii, bool grayscale)
{
    scene_.push(make_primitive(ImagePrimitive { bounds, image, radii, grayscale }, content_mask(), current_opacity()));
}

void Window::paint_monochrome(Bounds bounds, const Image& mask, Hsla color)
{
    scene_.push(make_primitive(MonochromePrimitive { bounds, mask, color }, content_mask(), current_opacity()));
}

void Window::defer_draw(AnyElement element, Point origin, int priority)
{
    deferred_.push_back({ std::move(element), origin, priority, text_style(), id_stack_ });
}

// ---- element records ----

void Window::begin_record(const ElementId& id, Bounds bounds)
{
    ElementRecord record;
    record.id = id.text;
    record.global_id = global_id();
    record.bounds = bounds;
    Bounds visible_area { { 0, 0 }, viewport_size() };
    if (auto mask = content_mask())
        visible_area = visible_area.intersect(*mask);
    record.visible = current_opacity() > 0 && !bounds.intersect(visible_area).empty();
    records_.push_back(std::move(record));
    open_records_.push_back(records_.size() - 1);
}

void Window::record_state(bool enabled, bool selected)
{
    if (open_records_.empty())
        return;
    auto& record = records_[open_records_.back()];
    record.enabled = enabled;
    record.selected = selected;
}

void Window::record_text(const std::string& text)
{
    for (std::size_t index : open_records_) {
        auto& record = records_[index];
        if (!record.text.empty())
            record.text += ' ';
        record.text += text;
    }
}

void Window::end_record()
{
    if (!open_records_.empty())
        open_records_.pop_back();
}

const ElementRecord* Window::find_record(const std::string& id) const
{
    for (const auto& record : records_)
        if (record.id == id)
            return &record;
    return nullptr;
}

// ---- dispatch tree ----

void Window::begin_dispatch_node(const KeyContext* context, const FocusHandle* focus)
{
    DispatchNode node;
    node.parent = dispatch_stack_.back();
    if (context)
        node.context.push_back(*context);
    if (focus && *focus)
        node.focus = focus->id();
    dispatch_nodes_.push_back(std::move(node));
    dispatch_stack_.push_back(int(dispatch_nodes_.size() - 1));
}

void Window::end_dispatch_node()
{
    if (dispatch_stack_.size() > 1)
        dispatch_stack_.pop_back();
}

void Window::on_key_down(std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)> f)
{
    dispatch_nodes_[dispatch_stack_.back()].key_down.push_back(std::move(f));
}

void Window::on_key_up(std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)> f)
{
    dispatch_nodes_[dispatch_stack_.back()].key_up.push_back(std::move(f));
}

void Window::on_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Bubble, std::move(f) });
}

void Window::capture_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f)
{
    dispatch_nodes_[dispatch_stack_.back()].actions.push_back({ type, DispatchPhase::Capture, std::move(f) });
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler)
{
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

void Window::dispatch_mouse(std::type_index type, const void* event)
{
    app_.batch([&] {
        // Listeners registered for this frame; a handler that re-renders replaces the
        // list, so work on a copy.
        auto listeners = mouse_listeners_;
        propagate_ = true;
        for (const auto& listener : listeners) {
            if (listener.type != type)
                continue;
            listener.f(event, DispatchPhase::Capture, *this, app_);
            if (!propagate_)
                return;
        }
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            if (it->type != type)
                continue;
            it->f(event, DispatchPhase::Bubble, *this, app_);
            if (!propagate_)
                return;
        }
    });
}

void Window::dispatch_mouse_down(const MouseDownEvent& event)
{
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    pressed_button_ = event.button;
    pressed_hitbox_.reset();
    if (!hovered_hitboxes_.empty())
        pressed_hitbox_ = *hovered_hitboxes_.rbegin();
    press_target_.reset();
    for (auto it = hovered_hitboxes_.rbegin(); it != hovered_hitboxes_.rend(); ++it)
        if (*it >= 1 && *it <= hitbox_takes_presses_.size() && hitbox_takes_presses_[*it - 1]) {
            press_target_ = *it;
            break;
        }
    dispatch_mouse(typeid(MouseDownEvent), &event);
    refresh();
}

void Window::dispatch_mouse_up(const MouseUpEvent& event)
{
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(typeid(MouseUpEvent), &event);
    pressed_button_.reset();
    pressed_hitbox_.reset();
    // Drop targets saw the payload while the event was dispatched; the drag ends here.
    active_drag_.reset();
    refresh();
}

void Window::dispatch_mouse_move(const MouseMoveEvent& event)
{
    mouse_position_ = event.position;
    modifiers_ = event.modifiers;
    update_hovered();
    dispatch_mouse(typeid(MouseMoveEvent), &event);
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
    dispatch_mouse(typeid(ScrollWheelEvent), &event);
}

void Window::dispatch_modifiers_changed(const ModifiersChangedEvent& event)
{
    modifiers_ = event.modifiers;
    dispatch_mouse(typeid(ModifiersChangedEvent), &event);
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
        for (const KeyBinding* binding : app_.keymap().matching(keystroke, stack))
            if (dispatch_action_on_path(*binding->action, path)) {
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
