#pragma once

// STAND-IN until the update subsystem is built: the least of the update store that the
// workspace needs — a global holding the update state, readable as a copy, with the
// available update. The check, download and install that drive it come later.

#include <memory>
#include <optional>
#include <string>

#include "gui/app.h"
#include "workspace/core/guarded.h"

namespace workspace::app_update {

struct AvailableUpdate {
    std::string version;
    bool operator==(const AvailableUpdate&) const = default;
};

struct AppUpdateState {
    enum class Phase { Idle, Checking, Available, Downloading, ReadyToInstall };
    Phase phase = Phase::Idle;
    // Present from `Available` on.
    std::optional<AvailableUpdate> update;
    bool operator==(const AppUpdateState&) const = default;

    // Whether a new check may start (not while one runs or an update is being fetched).
    [[nodiscard]] bool allows_check() const { return phase == Phase::Idle || phase == Phase::Available; }
};

class AppUpdateStore {
public:
    // Installs the store in its initial (idle) state.
    static void install(gui::App& app);
    // The available update; none without one, without a store, or with a poisoned lock.
    [[nodiscard]] static std::optional<AvailableUpdate> try_available_update(gui::App& app);
    // A copy of the state; none without a store or with a poisoned lock.
    [[nodiscard]] static std::optional<AppUpdateState> try_state(gui::App& app);
    static void set_state(gui::App& app, AppUpdateState state);

    [[nodiscard]] Guarded<AppUpdateState>& shared_state() const { return *state_; }

private:
    std::shared_ptr<Guarded<AppUpdateState>> state_ = std::make_shared<Guarded<AppUpdateState>>();
};

} // namespace workspace::app_update
