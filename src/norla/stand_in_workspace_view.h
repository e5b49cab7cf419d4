#pragma once

// Stand-in for the workspace view until it exists: the window's content shows only the
// program's name.

#include "gui/div.h"
#include "gui/text.h"
#include "gui/window.h"

namespace norla {

struct StandInWorkspaceView {
    gui::AnyElement render(gui::Window&, gui::Context<StandInWorkspaceView>&)
    {
        return gui::h_flex().size_full().justify_center().child(gui::text("Norla"));
    }
};

} // namespace norla
