/*
 * Passes a scroll read to the window being built; otherwise does nothing.
 */
#include "gui/scroll_handle.h"

#include "gui/app.h"
#include "gui/window.h"

namespace gui {

void note_scroll_read(const ScrollVersion& version)
{
    if (Window* window = App::building_window())
        window->note_scroll_read(version);
}

} // namespace gui
