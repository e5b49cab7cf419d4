/*
 * Hands start-up to the variable list, the one component initialised here.
 */
#include "ui/ui_init.h"

#include "ui/variable_list.h"

namespace ui {

void init(gui::App& app)
{
    variable_list::init(app);
}

} // namespace ui
