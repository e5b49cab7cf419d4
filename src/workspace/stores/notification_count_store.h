#pragma once

// The number of unread GitHub notifications, shown by the global bar and the tray menu.

#include "workspace/stores/shared_value_store.h"

#include <cstddef>

namespace workspace {

// Starts at 0; a poisoned lock reads as 0.
using NotificationCountStore = SharedValueStore<std::size_t>;

} // namespace workspace
