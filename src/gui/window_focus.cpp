// Focus: focus handles, giving the keyboard to a handle or the next tab stop, focus listeners.

#include "gui/window.h"

#include <algorithm>

#include "gui/platform.h"

namespace gui {

// ---- focus handles ----

FocusHandle FocusHandle::create()
{
    FocusHandle handle;
    // Takes the id from the current App, so one must exist before a handle is created.
    handle.id_ = std::make_shared<const FocusId>(App::current().next_id());
    return handle;
}

void FocusHandle::focus(Window& window) const
{
    window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const
{
    // Compares id values, not pointers, so a handle rebuilt with from_id() matches too. The null
    // test must come first, as an empty handle has no id to read.
    return id_ && window.focused() == *id_;
}

bool FocusHandle::contains_focused(const Window& window) const
{
    if (!id_)
        return false;
    const auto& path = window.focus_path();
    return std::find(path.begin(), path.end(), *id_) != path.end();
}

// ---- the window's focus ----

void Window::handle_focus_changes()
{
    auto contains = [](const std::vector<FocusId>& path, FocusId id) {
        return std::find(path.begin(), path.end(), id) != path.end();
    };
    // Only the differences between the two paths are reported. Going from {1, 2, 3} to {1, 4}
    // loses 2 and 3 and gains 4, while 1 hears nothing.
    std::vector<FocusId> lost, gained;
    for (FocusId id : previous_focus_path_)
        if (!contains(focus_path_, id))
            lost.push_back(id);
    for (FocusId id : focus_path_)
        if (!contains(previous_focus_path_, id))
            gained.push_back(id);
    if (lost.empty() && gained.empty())
        return;
    // The lists are copied because the paths may change before the deferred call runs, and the
    // weak pointer tells whether the window still exists by then. Focus-out listeners run before
    // focus-in ones.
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
    // Counted before the early return, so that asking for the handle that already has focus still
    // overrides a pending focus_after_press().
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
    // One entry per node in the same order, which keeps the parent indexes valid in the result.
    for (const DispatchNode& node : nodes)
        out.push_back({ node.parent, node.focus, node.role });
    return out;
}

void Window::note_focus_painted(bool painted)
{
    // Gone since the last frame, whose nodes are still at hand: remember what was beside it.
    if (!painted && focus_painted_) {
        // Runs only on the change from painted to not painted, so the neighbours survive further
        // frames without the element. A 0 means there was no stop on that side.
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
    // Needed besides the refresh in focus(), which returns early if the next stop is the one
    // already focused and would leave the two flags without a new frame.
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
    // Only the first call queues the deferred work; later calls before it runs just replace the
    // handle, so the last one wins.
    const bool pending = press_focus_.has_value();
    press_focus_ = handle;
    if (pending)
        return;
    // If the count is 7 here and a handler then calls focus(), it becomes 8, and the deferred code
    // drops the press's handle in favour of that explicit request.
    press_focus_requests_ = focus_requests_;
    // Captures the id instead of this, since the window may be gone when the call runs.
    app_.defer([id = id_](App& app) {
        Window* window = app.window(id);
        if (!window)
            return;
        // Emptied even when the handle is not used, otherwise the next press would look pending
        // and queue nothing.
        std::optional<FocusHandle> handle = std::exchange(window->press_focus_, std::nullopt);
        if (handle && window->focus_requests_ == window->press_focus_requests_)
            window->focus(*handle);
    });
}

void Window::blur()
{
    if (!focused_)
        return;
    // With no focused id, dispatch_path() falls back to the first element in the tree.
    focused_.reset();
    focus_painted_ = false;
    focus_neighbours_ = {};
    if (platform_)
        platform_->input_method_changed(true);
    refresh();
}

} // namespace gui
