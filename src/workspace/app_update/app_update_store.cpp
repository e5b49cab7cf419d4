#include "workspace/app_update/app_update_store.h"

namespace workspace::app_update {

void AppUpdateStore::install(gui::App& app)
{
    app.set_global(AppUpdateStore {});
}

std::optional<AvailableUpdate> AppUpdateStore::try_available_update(gui::App& app)
{
    auto state = try_state(app);
    return state ? state->update : std::nullopt;
}

std::optional<AppUpdateState> AppUpdateStore::try_state(gui::App& app)
{
    auto* store = app.try_global<AppUpdateStore>();
    if (!store)
        return std::nullopt;
    return store->state_->with_lock([](AppUpdateState& state) { return state; });
}

void AppUpdateStore::set_state(gui::App& app, AppUpdateState state)
{
    if (auto* store = app.try_global<AppUpdateStore>())
        store->state_->with_lock([&](AppUpdateState& current) { current = std::move(state); });
}

} // namespace workspace::app_update
