#pragma once

// Drag and drop inside one window. A box made a drag source with `Div::on_drag` starts a
// drag when the left button, pressed on it, moves a few pixels: the window then holds the
// typed payload and draws the source's preview under the pointer, placed so that the
// point where the source was grabbed stays under the pointer. Boxes made targets with
// `Div::drag_over` restyle themselves while a payload of their type is over them, and
// `Div::on_drop` receives the payload when the button is released over them. Releasing
// anywhere ends the drag; a release over no target changes nothing.
//
// UI thread only.

#include <functional>
#include <memory>
#include <typeindex>

#include "gui/element.h"
#include "gui/geometry.h"

namespace gui {

class App;
class Window;

// Pixels the pointer moves with the button held before a press becomes a drag, so that
// a click on a drag handle stays a click.
inline constexpr float kDragThreshold = 3;

struct ActiveDrag {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> payload;
    // Where the pointer grabbed the source, relative to the source's top-left corner.
    Point grab_offset;
    std::function<AnyElement(Window&, App&)> preview;

    // The payload when it is a `T`, else null.
    template<typename T> const T* get() const
    {
        return type == std::type_index(typeid(T)) ? static_cast<const T*>(payload.get()) : nullptr;
    }
};

} // namespace gui
