#pragma once

// The process-wide update state that the global bar's update pill and the About page show,
// with the steps both places share: applying a check answer and the trigger that downloads
// and installs an offered update or, once one is installed, restarts the program.
//
// One download runs at a time for the whole program: the trigger starts one only from a
// state that is not `Downloading`, and a check answer never replaces `Downloading` or
// `ReadyToInstall` (it would offer the same update again while it is being fetched). UI
// thread only; the store's copies share one state behind a lock.

#include "gui/app.h"
#include "gui/task.h"
#include "platform/base/error.h"
#include "workspace/api/account.h"
#include "workspace/api/api_error.h"
#include "workspace/app_update/app_update_records.h"
#include "workspace/core/guarded.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace workspace::app_update {

inline constexpr std::string_view kMissingArtifactMessage = "Update artifact is missing for this platform.";
// The one identity of the update notification, whichever page shows it.
inline constexpr std::string_view kUpdateNotificationId = "update-notification";
// The product's changelog page, opened by the notification's "Changelog" button.
inline constexpr std::string_view kChangelogUrl = "https://norla.example.com/changelog";

struct AppUpdateState {
    // A check offered this update; nothing is downloaded.
    struct Available {
        AvailableAppUpdate update;
        bool operator==(const Available&) const = default;
    };
    // The download-and-install task for this update runs.
    struct Downloading {
        AvailableAppUpdate update;
        bool operator==(const Downloading&) const = default;
    };
    // Downloaded, verified and installed; a restart starts the new version.
    struct ReadyToInstall {
        ReadyToInstallAppUpdate ready;
        bool operator==(const ReadyToInstall&) const = default;
    };
    // A check answer was unusable, or the download or installation failed; `update` is
    // empty only for a missing artifact.
    struct Failed {
        std::string message;
        std::optional<AvailableAppUpdate> update;
        bool operator==(const Failed&) const = default;
    };

    std::variant<Available, Downloading, ReadyToInstall, Failed> value;

    template<typename V> [[nodiscard]] const V* as() const { return std::get_if<V>(&value); }
    bool operator==(const AppUpdateState&) const = default;
};

class AppUpdateStore {
public:
    // Registers the store with no update known.
    static void install(gui::App& app);

    // A copy of the state; none without a store, with its lock poisoned, or when no update
    // is known.
    [[nodiscard]] static std::optional<AppUpdateState> try_state(gui::App& app);
    // Replaces the state and refreshes every window. Without a store the value is dropped.
    static void set_state(gui::App& app, std::optional<AppUpdateState> state);
    // Stores `Failed` with `message` and `update`.
    static void set_error(gui::App& app, std::optional<AvailableAppUpdate> update, std::string message);
    // The update inside whichever state holds one.
    [[nodiscard]] static std::optional<AvailableAppUpdate> try_available_update(gui::App& app);

private:
    std::shared_ptr<Guarded<std::optional<AppUpdateState>>> state_
        = std::make_shared<Guarded<std::optional<AppUpdateState>>>();
};

// What applying a check answer did to the store.
enum class CheckOutcome {
    // A download runs or an update waits for the restart: the answer changed nothing.
    Ignored,
    // No update: the store is empty.
    UpToDate,
    // An update without an artifact: `Failed` with `kMissingArtifactMessage`.
    MissingArtifact,
    // `Available` with the update.
    Offered,
};
struct AppliedCheck {
    CheckOutcome outcome = CheckOutcome::Ignored;
    std::optional<AvailableAppUpdate> update; // with `Offered`
};
[[nodiscard]] AppliedCheck apply_update_check_answer(gui::App& app, const api::DesktopUpdateCheckResponse& answer);

// Sends the update check (the current version, this build's platform and processor) with
// a copy of the workspace's backend client, on the blocking pool.
[[nodiscard]] gui::Task<api::ApiResult<api::DesktopUpdateCheckResponse>> spawn_update_check(gui::App& app);

// Whether the 12-hour check should ask again: only while no update is known or the last
// answer offered one without an artifact.
[[nodiscard]] bool periodic_update_check_due(gui::App& app);

// The trigger's first step, decided by the store.
enum class TriggerStep { Nothing, Restart, Download };
struct UpdateTrigger {
    TriggerStep step = TriggerStep::Nothing;
    std::optional<AvailableAppUpdate> update; // with `Download`
};
// `Downloading`: nothing. `ReadyToInstall`: restart. A state holding an update: stores
// `Downloading` with it and answers `Download`. Otherwise nothing.
[[nodiscard]] UpdateTrigger begin_update_trigger(gui::App& app);

// Downloads, verifies and installs `update` on the blocking pool.
[[nodiscard]] gui::Task<Result<ReadyToInstallAppUpdate>> spawn_download_and_install(AvailableAppUpdate update);

// Stores the outcome of a download-and-install: `ReadyToInstall`, or `Failed` with the
// error's outermost message and the update, so that the trigger can retry it.
void finish_update_download(
    gui::App& app, const AvailableAppUpdate& update, const Result<ReadyToInstallAppUpdate>& outcome);

// What update errors show: the outermost message and the root cause after it.
[[nodiscard]] std::string outermost_message(const Error& error);

} // namespace workspace::app_update
