#pragma once

// Opening a window on a root view, and reaching the view through the window's id.

#include <type_traits>

#include "gui/window.h"

namespace gui {

// A handle to a window whose root view is a `V`. `update` fails with "window not found"
// once the window is closed.
template<typename V> class WindowHandle {
public:
    WindowHandle() = default;
    WindowHandle(WindowId id, WeakEntity<V> root)
        : id_(id)
        , root_(std::move(root))
    {
    }
    WindowId id() const { return id_; }

    // Calls `f(V&, Window&, Context<V>&)`.
    template<typename F> auto update(App& app, F&& f) const -> Result<std::invoke_result_t<F, V&, Window&, Context<V>&>>
    {
        Window* window = app.window(id_);
        if (!window)
            return platform::fail("window not found");
        auto result = root_.update(app, [&](V& view, Context<V>& cx) { return f(view, *window, cx); });
        if (!result)
            return platform::fail("window not found");
        return result;
    }

private:
    WindowId id_ = 0;
    WeakEntity<V> root_;
};

// Opens a window whose root view is built by `build(Window&, App&) -> Entity<V>`.
template<typename V, typename F> Result<WindowHandle<V>> open_window(App& app, const WindowOptions& options, F&& build)
{
    auto window = std::make_shared<Window>(app, app.next_id(), options);
    Entity<V> root = build(*window, app);
    window->set_root([root](Window&, App&) { return view(root); }, root.entity_id());
    WindowId id = app.add_window(window);
    return WindowHandle<V>(id, root.downgrade());
}

} // namespace gui
