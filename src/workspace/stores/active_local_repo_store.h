#pragma once

// The local repository open on the Git page (none until one is opened); the pull-request
// page reads it to find a local clone.

#include "workspace/core/active_local_repo.h"
#include "workspace/stores/shared_value_store.h"

#include <optional>

namespace workspace {

// A poisoned lock reads as none.
using ActiveLocalRepoStore = SharedValueStore<std::optional<ActiveLocalRepo>>;

} // namespace workspace
