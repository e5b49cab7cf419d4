#pragma once

// The process-wide backend client. Pages copy the client out of it for background calls;
// copies share one token slot, so a sign-in through any copy reaches them all.

#include "gui/app.h"
#include "workspace/api/api_client.h"

namespace workspace {

struct WorkspaceApi {
    api::ApiClient client;

    // A copy of the installed client.
    [[nodiscard]] static api::ApiClient get(gui::App& app) { return app.global<WorkspaceApi>().client; }
};

} // namespace workspace
