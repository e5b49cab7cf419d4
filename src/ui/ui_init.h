#pragma once

// Start-up of the UI components: registers their actions and binds their keys. Called
// once by the application, after the widget kit's own `kit::init`.

#include "gui/app.h"

namespace ui {

void init(gui::App& app);

} // namespace ui
