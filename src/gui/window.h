#pragma once

// A window: renders its root view into a fresh element tree every frame, lays it out,
// prepaints (hitboxes), paints into a `Scene`, and dispatches input through the
// hitboxes (mouse) and the focus path (keys, actions, text).
//
// A window re-renders when an entity it rendered (read or rendered as a view) notifies,
// or when `refresh()` is called; requests are coalesced into one frame.
//
// Views that did not change reuse what they built in the last frame, so that a hover or a
// caret blink costs the views it touches, not the whole tree. A view's subtree is a
// contiguous run of each frame output (primitives, hitboxes, mouse listeners, dispatch
// nodes), so the window records, per view and place, those runs together with what the
// subtree read: the entities (their notification drops the record, and the records of
// every view around it), the hover of hitboxes (a change drops it too), the element
// states it kept alive, the scroll handles it read, and what it told its parents in
// layout. Such a view then stands in the layout as a leaf that gives the same answers,
// and its runs are moved from the last frame when it gets the same size, opacity and text
// style. A view that only moved (a scroll, a sibling that grew) has its runs translated:
// primitives, hitboxes and test records move by the offset and take their clips again from
// the clips they sit in now (clips are kept as a chain per frame, so a translated clip is
// intersected exactly as a rebuild would), and its mouse listeners get events moved back
// into the place they were painted at. Views that read the pointer's position or hold the
// text input handler are not moved; and before a press or a release reaches listeners of
// a moved view, the frame is drawn afresh, as a press may leave positions in state that
// later frames compare with their own.
// Anything the records cannot vouch for makes the whole frame render afresh: a changed
// window size, scale, appearance, focus or modifier, a press, release or drag, `refresh()`
// (callers that change state outside entities call it), a global's change; views that
// request animation frames or draw overlays are not kept. When a reused view turns out
// not to fit (its parent asks a new layout question, its size changes, the hover of its
// regions changes where it landed), the frame is drawn again without it; hitbox ids are
// never reused, so listeners kept from an earlier frame still name their own regions.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "gui/app.h"
#include "gui/drag.h"
#include "gui/element.h"
#include "gui/element_record.h"
#include "gui/focus.h"
#include "gui/hitbox.h"
#include "gui/input_events.h"
#include "gui/layout.h"
#include "gui/scene.h"
#include "gui/scroll_handle.h"
#include "gui/style.h"
#include "gui/tab_order.h"

namespace gui {

namespace detail {
struct ViewRecord;
struct ViewSlot;
} // namespace detail

class Action;
class InputHandler;
class PlatformWindow;
struct KeyContext;
class ShapedLine;

struct WindowOptions {
    std::string title = "Norla";
    Size size { 1200, 800 };
    bool centered = true;
    bool focus = true;
    bool show = true;
    bool resizable = true;
    std::optional<Size> min_size;
};

// Contexts pushed by elements while painting one frame; pop order mirrors push order.
class Window {
public:
    Window(App& app, WindowId id, const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }
    App& app() { return app_; }

    // --- frame and state ---
    void set_root(std::function<AnyElement(Window&, App&)> render_root, EntityId root_view);
    EntityId root_view() const { return root_view_; }
    void refresh();
    // Draws again after a scroll handle's offset changed: the views that read the handle
    // render again, the views it only moves are reused where they land.
    void redraw_scrolled();
    // Asked while drawing, by an element that found its own layout out of date (a column
    // that learnt its pieces' heights): another frame follows, in which the views around
    // the caller render again and the parts it built inside itself are reused where they
    // still fit.
    void redraw_around();
    bool is_dirty() const { return dirty_; }
    // Runs a frame now if one is due; returns whether it drew.
    bool draw_if_dirty();
    void draw();
    const Scene& scene() const { return scene_; }
    // Counts drawn frames: the platform puts a frame on screen once.
    std::uint64_t frame_number() const { return frame_number_; }
    // Calls `f` once after the next frame is drawn.
    void on_next_frame(std::function<void(Window&, App&)> f);
    // Asks for another frame after this one (animations).
    void request_animation_frame();
    bool animation_requested() const { return animation_requested_; }

    // State kept under `key` for as long as a frame asks for it; created by
    // `init(Context<T>&)` the first time.
    template<typename T, typename F> Entity<T> use_keyed_state(const std::string& key, F&& init);

    Size viewport_size() const;
    float scale_factor() const;
    float rem_size() const { return rem_size_; }
    void set_rem_size(float px) { rem_size_ = px; }
    const TextStyle& text_style() const { return text_style_stack_.back(); }
    // The base text style at the root of the tree (theme font, colour, size).
    void set_base_text_style(TextStyle style) { base_text_style_ = std::move(style); }
    float line_height() const { return text_style().line_height_px(rem_size_); }
    Point mouse_position() const;
    Modifiers modifiers() const { return modifiers_; }
    Appearance appearance() const;
    // Calls `f` after this window's appearance changed (the window re-renders as well).
    Subscription observe_appearance(std::function<void(Window&, App&)> f);
    // Runs the appearance observers if the appearance differs from the last one seen.
    void check_appearance();
    void activate_window();
    bool is_window_active() const;
    void set_title(const std::string& title);
    void show_character_palette() { }
    PlatformWindow& platform_window() { return *platform_; }
    void set_platform_window(std::unique_ptr<PlatformWindow> platform);

    // --- focus ---
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusId> focused() const { return focused_; }
    // For a press listener in the capture phase: gives the keyboard to `handle` once the
    // press's listeners ran, unless one of them asked for it (an input focusing itself,
    // also when it had the keyboard). Of several boxes asking during one press, the last,
    // the innermost, has it.
    void focus_after_press(const FocusHandle& handle);
    // Handles on the focus path of the last frame, leaf first.
    const std::vector<FocusId>& focus_path() const { return focus_path_; }
    // Gives the keyboard to the next (or previous) stop of the last frame's tab order (see
    // tab_order.h) and shows focus; returns whether there was a stop to go to.
    bool move_focus(TabDirection direction);
    // True while the keyboard went where it is by the keyboard (Tab, Shift+Tab): controls
    // draw their focus ring then, as desktop toolkits do; a press hides it again.
    bool focus_visible() const { return focus_visible_; }
    // In the frame after a move by Tab, what took the keyboard is brought into view: the
    // focused box reports its bounds as it prepaints, and each scrolled box around it, once
    // its children prepainted, scrolls them in and says how far (see `Div`).
    bool revealing_focus() const { return reveal_focus_; }
    void report_focused_bounds(Bounds bounds);
    // Counts the reports: a scrolled box compares it before and after its children.
    std::uint64_t focused_bounds_reports() const { return focused_bounds_reports_; }
    // The reported bounds, moved by the scrolls made for them since.
    std::optional<Bounds> focused_bounds() const { return focused_bounds_; }
    void note_focus_scrolled(Point delta);
    Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> f);
    Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> f);
    // The key contexts from the root to the focused element, as of the last frame.
    std::vector<KeyContext> context_stack() const;

    // --- input entry points (the platform and tests call these) ---
    void dispatch_mouse_down(const MouseDownEvent& event);
    void dispatch_mouse_up(const MouseUpEvent& event);
    void dispatch_mouse_move(const MouseMoveEvent& event);
    void dispatch_scroll_wheel(const ScrollWheelEvent& event);
    void dispatch_modifiers_changed(const ModifiersChangedEvent& event);
    // Runs the full key dispatch: interceptors, key-down capture, the keymap's bindings,
    // key-down bubble, the fallback bindings (see keymap.h), then text to the input
    // handler. Returns whether anything handled the keystroke.
    bool dispatch_keystroke(const Keystroke& keystroke);
    // Dispatches `action` along the focus path, then to app listeners; returns whether a
    // listener handled it.
    bool dispatch_action(const Action& action);
    // The input handler of the focused element (registered during the last paint).
    InputHandler* input_handler() const { return input_handler_.get(); }

    // --- drag and drop (see drag.h) ---
    // Starts `drag`, replacing one in progress; the preview is drawn from the next frame.
    void start_drag(ActiveDrag drag);
    [[nodiscard]] const ActiveDrag* active_drag() const { return active_drag_ ? &*active_drag_ : nullptr; }
    // The dragged payload when a `T` is being dragged, else null.
    template<typename T> [[nodiscard]] const T* dragged() const
    {
        return active_drag_ ? active_drag_->get<T>() : nullptr;
    }
    void cancel_drag();

    // --- inside listeners ---
    void stop_propagation() { propagate_ = false; }
    bool propagating() const { return propagate_; }
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);

    // --- used by elements while building a frame ---
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    // Bounds in window coordinates, including the current element offset.
    Bounds layout_bounds(LayoutId id) const;
    Size layout_content_size(LayoutId id) const;
    // Lays out a separate tree (list rows, overlays) in `available` space.
    void compute_layout(LayoutId root, Size available);
    LayoutEngine& layout_engine() { return layout_; }

    // Text style, element id, clip, offset and opacity scopes.
    template<typename F> decltype(auto) with_text_style(const TextStyleRefinement& refinement, F&& f);
    template<typename F> decltype(auto) with_element_id(const ElementId* id, F&& f);
    template<typename F> decltype(auto) with_content_mask(std::optional<Bounds> mask, F&& f);
    template<typename F> decltype(auto) with_element_offset(Point offset, F&& f);
    template<typename F> decltype(auto) with_opacity(float opacity, F&& f);
    std::optional<Bounds> content_mask() const
    {
        return masks_.empty() ? std::nullopt : std::optional(mask_entries_[masks_.back()].clip);
    }
    Point element_offset() const { return offsets_.empty() ? Point {} : offsets_.back(); }
    float current_opacity() const { return opacities_.empty() ? 1.f : opacities_.back(); }
    // The ids of the enclosing elements joined by "/", with `own` appended when given.
    std::string global_id(const ElementId* own = nullptr) const;

    // State of type S kept under the current element's global id while frames use it.
    template<typename S> S& element_state(const ElementId& id) { return state_by_key<S>(global_id(&id)); }
    // The same store under a full key (for listeners, which run outside the tree).
    template<typename S> S& state_by_key(const std::string& key);
    void note_element_state(const std::string& key);
    void note_keyed_state(const std::string& key);

    Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior = HitboxBehavior::Normal);
    bool is_hitbox_hovered(std::uint32_t id) const;
    // Marks `hitbox` as one whose element acts on presses (clicks, selections, drags); the
    // topmost such region under a press is its target.
    void take_presses(const Hitbox& hitbox);
    std::optional<std::uint32_t> press_target() const { return press_target_; }
    // How much of this frame's controls (regions that take presses) `area` would cover,
    // as the sum of each one's covered share; regions that overlap `owner` (the owner
    // itself, what holds it, what it holds) do not count.
    float covered_controls(Bounds area, Bounds owner) const;
    // Named hover groups: a child styles itself by whether the group's hitbox is hovered.
    void push_group(const std::string& name, const Hitbox& hitbox);
    void pop_group(const std::string& name);
    std::optional<Hitbox> group_hitbox(const std::string& name) const;
    // Where the left button went down and has not come up yet.
    bool is_pressed(std::uint32_t hitbox_id) const;

    void paint_quad(const QuadPrimitive& quad);
    void paint_shadows(Bounds bounds, Corners<float> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(std::vector<Point> points, Hsla color, float width = 1);
    void paint_text(const TextPrimitive& text);
    void paint_image(Bounds bounds, const Image& image, Corners<float> radii = {}, bool grayscale = false);
    void paint_monochrome(Bounds bounds, const Image& mask, Hsla color);

    // Mouse listeners see every event of their type; they check their hitbox.
    template<typename E> void on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> f);

    // The dispatch tree (keys, actions, focus) follows elements that join it; `role` puts
    // the node in the tab order (a stop needs a focus handle) or makes it a focus trap.
    void begin_dispatch_node(const KeyContext* context, const FocusHandle* focus, FocusRole role = FocusRole::None);
    void end_dispatch_node();
    void on_key_down(std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)> f);
    void on_key_up(std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)> f);
    // Action listeners handle the action unless they call `app.propagate()`.
    void on_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f);
    void capture_action(std::type_index type, std::function<void(const Action&, Window&, App&)> f);
    // Registers the text-input handler of `focus`, used while it is focused.
    void handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler);

    // Paints `element` after the whole tree (on top), at `origin`; higher priority on top.
    void defer_draw(AnyElement element, Point origin, int priority);

    // Element records for tests.
    void begin_record(const ElementId& id, Bounds bounds, bool focused = false);
    void record_state(bool enabled, bool selected);
    void record_text(const std::string& text);
    void end_record();
    const std::vector<ElementRecord>& records() const;
    const ElementRecord* find_record(const std::string& id) const;

    // Framework bookkeeping.
    void entity_notified(EntityId id);
    void note_rendered(EntityId id);
    void note_scroll_read(const ScrollVersion& version);
    [[nodiscard]] bool has_rendered(EntityId id) const { return rendered_.contains(id); }
    // Off: every view renders every frame (tests compare the two).
    void set_view_caching(bool on);
    // Forgets every reused view (the next frame renders all): for state the records cannot
    // see, such as globals.
    void drop_views();
    bool view_caching() const { return view_caching_; }
    // For `detail::ViewElement`: returns the layout node of a reused view, or nothing when
    // the view has to render (between this and `end_view_layout`).
    std::optional<LayoutId> begin_view(detail::ViewSlot& slot, EntityId entity);
    // The same for a part of the view being built (see reused_part.h): it depends on what
    // that view read so far and on what it reads itself.
    std::optional<LayoutId> begin_part(detail::ViewSlot& slot, const std::string& key);
    // The same for a value computed while building (see reused_value.h): the value of type
    // `type` kept under `key`, or null when it has to be computed (then `end_value` follows).
    std::shared_ptr<const void> begin_value(detail::ViewSlot& slot, const std::string& key, std::type_index type);
    void end_value(detail::ViewSlot& slot, std::shared_ptr<const void> value);
    void end_view_layout(detail::ViewSlot& slot, LayoutId root);
    // For lists that place their rows themselves: the next view or part asked for lands with
    // its top-left corner at `origin` (window coordinates); none clears it. One that moved
    // under the pointer, or away from it, renders instead of being reused, sparing the
    // frame a second attempt.
    void expect_origin(std::optional<Point> origin) { expected_origin_ = origin; }
    // True when the phase was replayed from the last frame; otherwise the view runs the
    // phase and calls `end_view_prepaint` / `end_view_paint`.
    bool begin_view_prepaint(detail::ViewSlot& slot, Bounds bounds);
    void end_view_prepaint(detail::ViewSlot& slot);
    bool begin_view_paint(detail::ViewSlot& slot);
    void end_view_paint(detail::ViewSlot& slot);

private:
    struct MouseListener {
        std::type_index type;
        std::function<void(const void*, DispatchPhase, Window&, App&)> f;
        Point shift; // how far its view moved since it was painted
    };
    // One clip of a frame: the bounds given, and those intersected with the clips around.
    struct MaskEntry {
        Bounds raw;
        Bounds clip;
        std::uint32_t parent = 0; // 0: none around it
    };
    // Test records as a run of what was done (see `begin_record`), replayed with reused views.
    struct RecordBegin {
        ElementRecord record;
        std::uint32_t mask = 0;
        bool opaque = true;
    };
    using RecordOp = std::variant<RecordBegin, std::pair<bool, bool>, std::string, std::monostate>;
    struct DispatchNode {
        int parent = -1;
        std::vector<KeyContext> context; // zero or one
        FocusId focus = 0;
        FocusRole role = FocusRole::None;
        std::vector<std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)>> key_down;
        std::vector<std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)>> key_up;
        struct ActionListener {
            std::type_index type;
            DispatchPhase phase;
            std::function<void(const Action&, Window&, App&)> f;
        };
        std::vector<ActionListener> actions;
    };
    struct Deferred {
        AnyElement element;
        Point origin;
        int priority;
        TextStyle text_style;
        std::vector<const ElementId*> ids;
    };
    struct StateSlot {
        std::shared_ptr<void> value;
        std::type_index type;
        bool used = true;
    };
    struct KeyedSlot {
        std::shared_ptr<void> entity; // Entity<T>
        std::type_index type;
        bool used = true;
    };
    struct HitboxEntry {
        Hitbox hitbox;
        HitboxBehavior behavior = HitboxBehavior::Normal;
        bool takes_presses = false;
        Bounds raw; // before the clip
        std::uint32_t mask = 0;
    };
    // What a frame's output depends on besides entities and hover: when any of it differs,
    // no view is reused.
    struct FrameInputs {
        Size viewport;
        float scale = 1;
        Appearance appearance = Appearance::Light;
        float rem = 16;
        TextStyle base_text_style;
        bool active = false;
        Modifiers modifiers;
        std::optional<FocusId> focused;
        bool focus_visible = false;
        std::vector<FocusId> focus_path;
        std::optional<MouseButton> pressed_button;
        std::optional<std::uint32_t> pressed_hitbox;
        bool dragging = false;
        std::type_index drag_type = typeid(void);
        bool operator==(const FrameInputs&) const = default;
    };

    bool draw_attempt();
    void begin_frame(bool first_attempt);
    void push_mask(Bounds mask);
    std::uint32_t top_mask() const { return masks_.empty() ? 0 : masks_.back(); }
    Bounds clip_to(Bounds bounds, std::uint32_t mask) const
    {
        return mask ? bounds.intersect(mask_entries_[mask].clip) : bounds;
    }
    bool is_visible(Bounds bounds, std::uint32_t mask, bool opaque) const;
    void replay_masks(detail::ViewRecord& record, int run, Point delta);
    void apply_record_op(RecordOp op);
    void check_replayed_scrolls();
    void settle_moved_listeners();
    template<typename E> void dispatch_mouse(const E& event);
    void drop_views_reading(auto&& reads);
    void note_volatile();
    void note_listener_node();
    void note_misfit(const std::string& key);
    void take_reads(const detail::ViewRecord& record);
    void keep_states_of(const detail::ViewRecord& record);
    bool hover_changes(const detail::ViewRecord& record, Point delta) const;
    std::optional<LayoutId> begin_slot(detail::ViewSlot& slot, std::string key);
    void redraw(); // a frame without dropping reused views
    void end_frame();
    void update_hovered();
    std::vector<int> dispatch_path() const; // leaf to root
    bool dispatch_action_on_path(const Action& action, const std::vector<int>& path);
    void handle_focus_changes();
    void note_focus_painted(bool painted);
    static std::vector<TabNode> tab_nodes(const std::vector<DispatchNode>& nodes);
    void push_text_style(const TextStyleRefinement& refinement);

    App& app_;
    WindowId id_;
    std::unique_ptr<PlatformWindow> platform_;
    std::function<AnyElement(Window&, App&)> render_root_;
    EntityId root_view_ = 0;
    bool dirty_ = true;
    bool drawing_ = false;
    bool animation_requested_ = false;
    std::uint64_t frame_number_ = 0;
    float rem_size_ = 16;
    TextStyle base_text_style_;
    Appearance last_appearance_ = Appearance::Light;
    detail::SubscriberSet<int, std::function<void(Window&, App&)>> appearance_observers_;

    LayoutEngine layout_;
    Scene scene_;
    std::unordered_set<EntityId> rendered_;

    // Reuse of unchanged views (see the top of this file). The last frame's runs are kept
    // until the next frame has taken what it reuses.
    bool view_caching_ = true;
    bool reuse_ = false; // this attempt may reuse views
    bool reused_any_ = false; // something was moved out of the last frame
    bool attempt_failed_ = false;
    bool hover_final_ = false; // this frame's hover is known (after prepaint)
    bool drop_after_frame_ = false;
    bool in_frame_ = false; // from the start of a frame until its records are in place
    std::unordered_map<std::string, std::uint64_t> misfits_; // key: frame until which it renders
    std::unordered_map<std::string, std::unique_ptr<detail::ViewRecord>> views_, next_views_;
    std::unordered_set<std::string> view_keys_, duplicate_keys_;
    std::vector<std::string> frozen_keys_;
    std::vector<std::pair<LayoutId, detail::ViewRecord*>> frozen_nodes_;
    std::vector<detail::ViewRecord*> replayed_;
    std::vector<std::string> rejected_; // reused views this attempt found out of date
    bool moved_listeners_ = false; // a listener of this frame belongs to a moved view
    std::optional<Scene::Move> move_; // the one move of this frame's moved views, if one
    std::optional<Point> expected_origin_; // see `expect_origin`
    bool moves_differ_ = false;
    mutable std::vector<detail::ViewRecord*> captures_;
    std::optional<FrameInputs> last_inputs_;
    Point last_mouse_position_;
    std::uint32_t next_hitbox_id_ = 1;
    std::vector<Primitive> last_primitives_;
    std::vector<std::uint32_t> primitive_masks_, last_primitive_masks_; // the clip of each primitive
    std::vector<MaskEntry> mask_entries_ { MaskEntry {} }, last_mask_entries_;
    std::vector<RecordOp> record_ops_, last_record_ops_;
    std::vector<HitboxEntry> last_hitboxes_;
    std::vector<std::function<void(Window&, App&)>> next_frame_;

    std::vector<TextStyle> text_style_stack_;
    std::vector<const ElementId*> id_stack_;
    std::vector<std::uint32_t> masks_; // into mask_entries_
    std::vector<Point> offsets_;
    std::vector<float> opacities_;

    std::unordered_map<std::string, StateSlot> element_states_;
    std::unordered_map<std::string, KeyedSlot> keyed_states_;

    std::vector<HitboxEntry> hitboxes_;
    std::set<std::uint32_t> hovered_hitboxes_;
    std::vector<std::uint32_t> hovered_order_; // topmost first
    // The region the press being dispatched is for (see `Hitbox::is_press_target`).
    std::optional<std::uint32_t> press_target_;
    std::optional<std::uint32_t> pressed_hitbox_;
    std::map<std::string, std::vector<Hitbox>> groups_;
    std::vector<MouseListener> mouse_listeners_;
    std::vector<MouseListener> last_mouse_listeners_;
    Point mouse_position_;
    Modifiers modifiers_;
    std::optional<MouseButton> pressed_button_;
    std::optional<ActiveDrag> active_drag_;
    bool propagate_ = true;
    std::optional<CursorStyle> frame_cursor_;

    std::vector<DispatchNode> dispatch_nodes_;
    std::vector<DispatchNode> last_dispatch_nodes_;
    std::vector<int> dispatch_stack_;
    std::optional<FocusId> focused_;
    bool focus_visible_ = false;
    bool reveal_focus_ = false;
    std::optional<Bounds> focused_bounds_;
    std::uint64_t focused_bounds_reports_ = 0;
    bool focus_painted_ = false; // the last frame painted the focused element
    TabNeighbours focus_neighbours_; // once it is gone: the stops that were beside it
    std::uint64_t focus_requests_ = 0; // calls to `focus`
    std::optional<FocusHandle> press_focus_; // asked for by `focus_after_press` during a press
    std::uint64_t press_focus_requests_ = 0; // calls to `focus` when it was first asked
    std::vector<FocusId> focus_path_;
    std::vector<FocusId> previous_focus_path_;
    detail::SubscriberSet<FocusId, std::function<void(Window&, App&)>> focus_in_listeners_;
    detail::SubscriberSet<FocusId, std::function<void(Window&, App&)>> focus_out_listeners_;
    std::shared_ptr<InputHandler> input_handler_;
    std::shared_ptr<InputHandler> previous_input_handler_;

    std::deque<Deferred> deferred_; // grows while overlays are painted: references must stay valid
    // Built from the frame's record ops when a test asks: frames only keep the ops.
    mutable std::vector<ElementRecord> records_;
    mutable bool records_built_ = false;
    int open_records_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // lets queued callbacks see the window is gone
};

// ---- implementation ----

template<typename T, typename F> Entity<T> Window::use_keyed_state(const std::string& key, F&& init)
{
    note_keyed_state(key);
    auto found = keyed_states_.find(key);
    if (found != keyed_states_.end() && found->second.type == std::type_index(typeid(T))) {
        found->second.used = true;
        return *static_cast<Entity<T>*>(found->second.entity.get());
    }
    auto entity = std::make_shared<Entity<T>>(app_.new_entity<T>(std::forward<F>(init)));
    Entity<T> result = *entity;
    keyed_states_.insert_or_assign(key, KeyedSlot { std::move(entity), typeid(T), true });
    return result;
}

// Drops the records of the views for which `reads(record)` holds.
void Window::drop_views_reading(auto&& reads)
{
    std::erase_if(views_, [&](const auto& entry) { return !entry.second || reads(*entry.second); });
}

template<typename F> decltype(auto) Window::with_text_style(const TextStyleRefinement& refinement, F&& f)
{
    if (refinement.empty())
        return f();
    push_text_style(refinement);
    struct Pop {
        std::vector<TextStyle>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { text_style_stack_ };
    return f();
}

template<typename F> decltype(auto) Window::with_element_id(const ElementId* id, F&& f)
{
    if (!id)
        return f();
    id_stack_.push_back(id);
    struct Pop {
        std::vector<const ElementId*>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { id_stack_ };
    return f();
}

template<typename F> decltype(auto) Window::with_content_mask(std::optional<Bounds> mask, F&& f)
{
    if (!mask)
        return f();
    push_mask(*mask);
    struct Pop {
        std::vector<std::uint32_t>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { masks_ };
    return f();
}

template<typename F> decltype(auto) Window::with_element_offset(Point offset, F&& f)
{
    offsets_.push_back(element_offset() + offset);
    struct Pop {
        std::vector<Point>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { offsets_ };
    return f();
}

template<typename F> decltype(auto) Window::with_opacity(float opacity, F&& f)
{
    if (opacity >= 1)
        return f();
    opacities_.push_back(current_opacity() * opacity);
    struct Pop {
        std::vector<float>& stack;
        ~Pop() { stack.pop_back(); }
    } pop { opacities_ };
    return f();
}

template<typename S> S& Window::state_by_key(const std::string& key)
{
    note_element_state(key);
    auto found = element_states_.find(key);
    if (found == element_states_.end() || found->second.type != std::type_index(typeid(S)))
        found = element_states_.insert_or_assign(key, StateSlot { std::make_shared<S>(), typeid(S), true }).first;
    found->second.used = true;
    return *static_cast<S*>(found->second.value.get());
}

template<typename E> void Window::on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> f)
{
    mouse_listeners_.push_back({ typeid(E),
        [f = std::move(f)](const void* event, DispatchPhase phase, Window& window, App& app) {
            f(*static_cast<const E*>(event), phase, window, app);
        },
        {} });
}

template<typename T> template<typename F> Subscription Context<T>::observe_window_appearance(Window& window, F f)
{
    WeakEntity<T> self = weak_entity();
    return window.observe_appearance([self, f = std::move(f)](Window& window, App& app) mutable {
        (void)self.update(app, [&](T& value, Context<T>& cx) { f(value, window, cx); });
    });
}

} // namespace gui

// The parts that need the whole `Window`: this include still gives all of its interface.
#include "gui/view_element.h"
#include "gui/window_handle.h"
