#include "gui/scroll_handle.h"

#include "gui/app.h"
#include "gui/window.h"

namespace gui {

void ScrollHandle::note_read() const
{
    if (Window* window = App::building_window())
        window->note_scroll_read(*this);
}

} // namespace gui
