#pragma once

// The process-wide sign-in state. Copies of a store share one value, so background code
// may hold a copy; `get` and `set` hold the lock only to copy or replace it.

#include "workspace/core/auth_state.h"
#include "workspace/core/guarded.h"

#include <functional>
#include <memory>

namespace workspace {

class AuthStateStore {
public:
    // Starts `AuthUnknown`.
    AuthStateStore();

    // A copy of the state; `AuthUnknown` when the lock was left poisoned.
    [[nodiscard]] AuthState get() const;

    // Reports the state to error telemetry, then replaces the value (a poisoned lock keeps
    // the old one), then notifies the observer, also when the value did not change.
    void set(AuthState state);

    // Stand-in for the UI framework's global observers until the store is installed as a
    // global: called after every `set`, outside the lock.
    void set_observer(std::function<void()> observer);

    // The shared value, for code that must reach the lock itself.
    [[nodiscard]] Guarded<AuthState>& shared_state() const { return shared_->state; }

private:
    struct Shared {
        Guarded<AuthState> state;
        std::mutex observer_mutex;
        std::function<void()> observer;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace workspace
