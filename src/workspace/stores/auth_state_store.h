#pragma once

// The process-wide sign-in state, a global of the UI framework. Copies of the store share
// one value, so background code may keep a copy and read it; each access holds the lock
// only to copy or replace the value.

#include "gui/app.h"
#include "workspace/core/auth_state.h"
#include "workspace/core/guarded.h"

#include <memory>

namespace workspace {

class AuthStateStore {
public:
    // Installs a store holding `AuthUnknown` as the global.
    static void install(gui::App& app);

    // A copy of the global store's state; `AuthUnknown` when its lock was left poisoned.
    [[nodiscard]] static AuthState get(gui::App& app);

    // Reports the state to error telemetry, then replaces the value (a poisoned lock keeps
    // the old one), then installs the same store again, which notifies every observer of
    // the global, also when the value did not change.
    static void set(gui::App& app, AuthState state);

    // As `get`, for a copy of the store held outside the main thread.
    [[nodiscard]] AuthState value() const;

    // The shared value, for code that must reach the lock itself.
    [[nodiscard]] Guarded<AuthState>& shared_state() const { return *state_; }

private:
    std::shared_ptr<Guarded<AuthState>> state_ = std::make_shared<Guarded<AuthState>>();
};

} // namespace workspace
