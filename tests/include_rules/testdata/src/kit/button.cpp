/*
 * Creates one shared gui::detail::TaskState<void> during static initialization.
 */
#include "gui/app.h"
#include "workspace/api/api_client.h"
#include "pages/alpha/alpha.h"

auto state = std::make_shared<gui::detail::TaskState<void>>();
