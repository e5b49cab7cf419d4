// Hit testing: the regions of a frame, their hover, press targets and cursors.

#include "gui/window.h"

#include <algorithm>
#include <iterator>

#include "gui/view_record.h"

namespace gui {

namespace {

using detail::ViewRecord;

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

// ---- hit testing ----

bool Hitbox::is_hovered(const Window& window) const
{
    return window.is_hitbox_hovered(id);
}

bool Hitbox::is_press_target(const Window& window) const
{
    return window.press_target() == id;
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

} // namespace gui
