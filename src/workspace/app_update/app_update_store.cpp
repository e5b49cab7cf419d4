/*
 * Holds the state of the program's update and moves it from step to step. A check answer makes it
 * available, the trigger marks it as downloading and tells the caller to start the blocking task,
 * and the caller passes that task's outcome back to be stored as ready or failed. The tasks
 * themselves do not touch the store, so a caller that drops an outcome leaves the state at
 * downloading, where both triggers and check answers are ignored.
 */
#include "workspace/app_update/app_update_store.h"

#include "workspace/app_update/update_download.h"
#include "workspace/app_update/update_install.h"
#include "workspace/core/build_target.h"
#include "workspace/core/build_version.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::app_update {

void AppUpdateStore::install(gui::App& app)
{
    app.set_global(AppUpdateStore {});
}

std::optional<AppUpdateState> AppUpdateStore::try_state(gui::App& app)
{
    auto* store = app.try_global<AppUpdateStore>();
    if (!store)
        return std::nullopt;
    // The outer optional is empty when the lock could not be used; flattening it makes that look
    // the same as no known update.
    return store->state_->with_lock([](std::optional<AppUpdateState>& state) { return state; }).value_or(std::nullopt);
}

void AppUpdateStore::set_state(gui::App& app, std::optional<AppUpdateState> state)
{
    auto* store = app.try_global<AppUpdateStore>();
    if (!store)
        return;
    store->state_->with_lock([&](std::optional<AppUpdateState>& current) { current = std::move(state); });
    // Refreshing comes after the lock is released, so windows that read the state find it free.
    app.refresh_windows();
}

void AppUpdateStore::set_error(gui::App& app, std::optional<AvailableAppUpdate> update, std::string message)
{
    set_state(app, AppUpdateState { AppUpdateState::Failed { std::move(message), std::move(update) } });
}

std::optional<AvailableAppUpdate> AppUpdateStore::try_available_update(gui::App& app)
{
    auto state = try_state(app);
    if (!state)
        return std::nullopt;
    return std::visit(
        [](const auto& variant) -> std::optional<AvailableAppUpdate> {
            using V = std::decay_t<decltype(variant)>;
            // The ready state keeps its update one level deeper. The failed state's update is
            // already optional and may be empty, so having a state does not mean having an update.
            if constexpr (std::is_same_v<V, AppUpdateState::ReadyToInstall>)
                return variant.ready.update;
            else
                return variant.update;
        },
        state->value);
}

AppliedCheck apply_update_check_answer(gui::App& app, const api::DesktopUpdateCheckResponse& answer)
{
    // This test must come first: even an answer without an update would otherwise clear a running
    // download or an installed update.
    auto state = AppUpdateStore::try_state(app);
    if (state && (state->as<AppUpdateState::Downloading>() || state->as<AppUpdateState::ReadyToInstall>()))
        return { CheckOutcome::Ignored };
    if (!answer.update_available) {
        AppUpdateStore::set_state(app, std::nullopt);
        return { CheckOutcome::UpToDate };
    }
    auto update = available_update_from_check(answer);
    if (!update) {
        AppUpdateStore::set_error(app, std::nullopt, std::string(kMissingArtifactMessage));
        return { CheckOutcome::MissingArtifact };
    }
    AppUpdateStore::set_state(app, AppUpdateState { AppUpdateState::Available { *update } });
    // The state above received a copy, so the update can be moved out here.
    return { CheckOutcome::Offered, std::move(update) };
}

gui::Task<api::ApiResult<api::DesktopUpdateCheckResponse>> spawn_update_check(gui::App& app)
{
    // The client is fetched here, before the blocking task starts, because the task has no access
    // to the app.
    api::ApiClient client = WorkspaceApi::get(app);
    return gui::spawn_blocking([client] {
        return client.check_desktop_update(
            resolved_build_version(kPackageVersion), std::string(kBuildTargetOs), std::string(kBuildTargetArch));
    });
}

bool periodic_update_check_due(gui::App& app)
{
    auto state = AppUpdateStore::try_state(app);
    if (!state)
        return true;
    const auto* failed = state->as<AppUpdateState::Failed>();
    // A failure that still holds its update is not due, so a periodic check does not replace the
    // update the user can retry.
    return failed && !failed->update;
}

UpdateTrigger begin_update_trigger(gui::App& app)
{
    auto state = AppUpdateStore::try_state(app);
    if (state && state->as<AppUpdateState::Downloading>())
        return {};
    // Must precede the lookup below, which also finds an update in the ready state and would
    // download it again.
    if (state && state->as<AppUpdateState::ReadyToInstall>())
        return { TriggerStep::Restart };
    auto update = AppUpdateStore::try_available_update(app);
    if (!update)
        return {};
    // Stored before the caller starts the task, so a second trigger in the meantime sees a running
    // download and does nothing.
    AppUpdateStore::set_state(app, AppUpdateState { AppUpdateState::Downloading { *update } });
    return { TriggerStep::Download, std::move(update) };
}

gui::Task<Result<ReadyToInstallAppUpdate>> spawn_download_and_install(AvailableAppUpdate update)
{
    return gui::spawn_blocking([update = std::move(update)]() -> Result<ReadyToInstallAppUpdate> {
        // A failed download returns its error at once, so installation runs only on an artifact
        // that was fetched.
        ReadyToInstallAppUpdate ready = TRY(download_update_artifact(update));
        TRY(install_update_artifact(ready));
        return ready;
    });
}

void finish_update_download(
    gui::App& app, const AvailableAppUpdate& update, const Result<ReadyToInstallAppUpdate>& outcome)
{
    if (outcome)
        AppUpdateStore::set_state(app, AppUpdateState { AppUpdateState::ReadyToInstall { *outcome } });
    else
        AppUpdateStore::set_error(app, update, outermost_message(outcome.error()));
}

std::string outermost_message(const Error& error)
{
    // "POST …/desktop/update/check" alone does not say what went wrong: the cause follows.
    return error.summary();
}

} // namespace workspace::app_update
