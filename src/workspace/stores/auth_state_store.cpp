#include "workspace/stores/auth_state_store.h"

#include "workspace/telemetry/sentry_context.h"

namespace workspace {

void AuthStateStore::install(gui::App& app)
{
    app.set_global(AuthStateStore {});
}

AuthState AuthStateStore::get(gui::App& app)
{
    return app.global<AuthStateStore>().value();
}

void AuthStateStore::set(gui::App& app, AuthState state)
{
    sentry_context::sync_auth_state(state);
    AuthStateStore store = app.global<AuthStateStore>();
    store.state_->with_lock([&](AuthState& current) { current = std::move(state); });
    app.set_global(std::move(store));
}

AuthState AuthStateStore::value() const
{
    return state_->with_lock([](AuthState& state) { return state; }).value_or(AuthUnknown {});
}

} // namespace workspace
