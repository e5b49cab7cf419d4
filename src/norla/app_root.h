#pragma once

// The view between the widget kit's root (which paints the dialog and notification
// layers above it) and the workspace view. It holds the focus that the window starts with.

#include "gui/div.h"
#include "gui/window.h"
#include "kit/root.h"

namespace norla::app_root {

template<typename V> class AppRoot {
public:
    AppRoot(gui::Entity<V> view, gui::FocusHandle focus_handle)
        : view(std::move(view))
        , focus_handle(std::move(focus_handle))
    {
    }

    gui::AnyElement render(gui::Window&, gui::Context<AppRoot>&)
    {
        return gui::div().size_full().track_focus(focus_handle).child(gui::view(view));
    }

    gui::Entity<V> view;
    gui::FocusHandle focus_handle;
};

// The main window's views: the kit's root around `AppRoot` around `workspace`, with the
// window's focus on `AppRoot`. Returns the kit's root, the window's root view.
template<typename V>
gui::Entity<kit::Root> build_root_views(gui::Entity<V> workspace, gui::Window& window, gui::App& app)
{
    auto root = app.new_entity(AppRoot<V>(std::move(workspace), gui::FocusHandle::create()));
    root.read(app).focus_handle.focus(window);
    return kit::Root::create(root, window, app);
}

} // namespace norla::app_root
