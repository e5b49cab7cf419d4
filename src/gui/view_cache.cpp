// Reuse of unchanged views (see window.h): what a view read, and the replay of its runs.

#include "gui/window.h"

#include <algorithm>
#include <variant>

#include "gui/keymap.h"
#include "gui/view_record.h"

namespace gui {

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

} // namespace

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

} // namespace gui
