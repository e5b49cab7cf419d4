#include "workspace/stores/auth_state_store.h"

#include "workspace/telemetry/sentry_context.h"

namespace workspace {

AuthStateStore::AuthStateStore()
    : shared_(std::make_shared<Shared>())
{
}

AuthState AuthStateStore::get() const
{
    return shared_->state.with_lock([](AuthState& state) { return state; }).value_or(AuthUnknown {});
}

void AuthStateStore::set(AuthState state)
{
    sentry_context::sync_auth_state(state);
    shared_->state.with_lock([&](AuthState& current) { current = std::move(state); });
    std::function<void()> observer;
    {
        std::lock_guard lock(shared_->observer_mutex);
        observer = shared_->observer;
    }
    if (observer)
        observer();
}

void AuthStateStore::set_observer(std::function<void()> observer)
{
    std::lock_guard lock(shared_->observer_mutex);
    shared_->observer = std::move(observer);
}

} // namespace workspace
