/*
 * Runs tables of cases against the update store: each row stores a state, applies a backend answer
 * or a trigger press, and compares the outcome and the whole stored state. The builders at the top
 * make equal values from equal version strings, so a row can name its states by version alone.
 * Each row gets its own TestApp, so nothing carries over between rows.
 */
#include "workspace/app_update/app_update_store.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

namespace workspace::app_update {
namespace {

AvailableAppUpdate update(std::string version)
{
    return AvailableAppUpdate { version, "0.1.0", "https://example.test/notes",
        UpdateArtifact { "https://example.test/norla-" + version + ".tar.gz", "ab", 10 }, false };
}

// With no artifact version, latest_version falls back to "0.3.0" and the artifact stays unset, so
// answer(true, nullopt) is an offer with nothing to fetch. The addresses, digest, size and "0.1.0"
// repeat those in update(), because the state made from an answer is compared with one made there.
api::DesktopUpdateCheckResponse answer(bool available, std::optional<std::string> artifact_version)
{
    api::DesktopUpdateCheckResponse response;
    response.update_available = available;
    response.current_version = "0.2.0";
    response.latest_version = artifact_version.value_or("0.3.0");
    response.minimum_supported_version = "0.1.0";
    response.release_notes_url = "https://example.test/notes";
    if (artifact_version)
        response.artifact
            = api::DesktopUpdateArtifact { "https://example.test/norla-" + *artifact_version + ".tar.gz", "ab", 10 };
    return response;
}

using State = std::optional<AppUpdateState>;
const State kEmpty = std::nullopt;
State available(std::string v)
{
    return AppUpdateState { AppUpdateState::Available { update(v) } };
}
State downloading(std::string v)
{
    return AppUpdateState { AppUpdateState::Downloading { update(v) } };
}
State ready(std::string v)
{
    return AppUpdateState { AppUpdateState::ReadyToInstall { { update(v), "/tmp/norla-" + v + ".tar.gz" } } };
}
// Without a version the failure carries no update, which leaves a later trigger nothing to retry.
State failed(std::string message, std::optional<std::string> v)
{
    return AppUpdateState { AppUpdateState::Failed {
        std::move(message), v ? std::optional(update(*v)) : std::nullopt } };
}

TEST(AppUpdateStore, CheckAnswersMoveTheStateExceptWhileDownloadingOrReady)
{
    struct Case {
        const char* name;
        State before;
        api::DesktopUpdateCheckResponse answer;
        CheckOutcome outcome;
        State after;
    };
    const std::string missing(kMissingArtifactMessage);
    // The last three rows hold 0.3.0 while an answer arrives. An offer of 0.4.0 is ignored there,
    // since taking it would make the state name a version other than the one being fetched or
    // already on disk.
    const Case cases[] = {
        { "offer from empty", kEmpty, answer(true, "0.3.0"), CheckOutcome::Offered, available("0.3.0") },
        { "newer offer", available("0.3.0"), answer(true, "0.4.0"), CheckOutcome::Offered, available("0.4.0") },
        { "offer after a failed download", failed("boom", "0.3.0"), answer(true, "0.3.0"), CheckOutcome::Offered,
            available("0.3.0") },
        { "up to date", available("0.3.0"), answer(false, std::nullopt), CheckOutcome::UpToDate, kEmpty },
        { "no artifact", kEmpty, answer(true, std::nullopt), CheckOutcome::MissingArtifact, failed(missing, {}) },
        { "check during a download", downloading("0.3.0"), answer(true, "0.4.0"), CheckOutcome::Ignored,
            downloading("0.3.0") },
        { "up to date during a download", downloading("0.3.0"), answer(false, std::nullopt), CheckOutcome::Ignored,
            downloading("0.3.0") },
        { "check while ready", ready("0.3.0"), answer(true, "0.4.0"), CheckOutcome::Ignored, ready("0.3.0") },
    };
    for (const auto& c : cases) {
        gui::test::TestApp t;
        AppUpdateStore::install(t);
        // The state is put in directly, so a row can begin at ready without a download having run.
        AppUpdateStore::set_state(t, c.before);
        auto applied = apply_update_check_answer(t, c.answer);
        EXPECT_EQ(applied.outcome, c.outcome) << c.name;
        EXPECT_EQ(AppUpdateStore::try_state(t), c.after) << c.name;
    }
}

TEST(AppUpdateStore, TheTriggerDownloadsOnceRestartsWhenReadyAndRetriesAFailure)
{
    struct Case {
        const char* name;
        State before;
        TriggerStep step;
        State after;
        // Due in the rows that hold no update: the empty state and the failure without one. A
        // failed download of 0.3.0 still holds its update, so no check is due.
        bool periodic_check_due;
    };
    const Case cases[] = {
        { "empty", kEmpty, TriggerStep::Nothing, kEmpty, true },
        { "available", available("0.3.0"), TriggerStep::Download, downloading("0.3.0"), false },
        { "downloading", downloading("0.3.0"), TriggerStep::Nothing, downloading("0.3.0"), false },
        { "ready", ready("0.3.0"), TriggerStep::Restart, ready("0.3.0"), false },
        { "failed download", failed("update artifact checksum mismatch", "0.3.0"), TriggerStep::Download,
            downloading("0.3.0"), false },
        { "missing artifact", failed(std::string(kMissingArtifactMessage), {}), TriggerStep::Nothing,
            failed(std::string(kMissingArtifactMessage), {}), true },
    };
    for (const auto& c : cases) {
        gui::test::TestApp t;
        AppUpdateStore::install(t);
        AppUpdateStore::set_state(t, c.before);
        // Asked before the trigger, which may move the state on.
        EXPECT_EQ(periodic_update_check_due(t), c.periodic_check_due) << c.name;
        auto trigger = begin_update_trigger(t);
        EXPECT_EQ(trigger.step, c.step) << c.name;
        // For a Download step the store already says downloading when begin_update_trigger
        // returns; that is why the second press below finds nothing to do.
        EXPECT_EQ(AppUpdateStore::try_state(t), c.after) << c.name;
        // A second press while the first download runs starts nothing.
        if (c.step == TriggerStep::Download) {
            EXPECT_EQ(begin_update_trigger(t).step, TriggerStep::Nothing) << c.name;
        }
    }
}

TEST(AppUpdateStore, ADownloadOutcomeKeepsTheUpdateForARetry)
{
    {
        gui::test::TestApp t;
        AppUpdateStore::install(t);
        AppUpdateStore::set_state(t, downloading("0.3.0"));
        // Context goes in front of the cause, so the stored message reads as the outer text, a
        // colon, then "connection reset".
        Result<ReadyToInstallAppUpdate> failure
            = std::unexpected(Error("connection reset").context("failed to download update artifact from https://x"));
        finish_update_download(t, update("0.3.0"), failure);
        EXPECT_EQ(AppUpdateStore::try_state(t),
            failed("failed to download update artifact from https://x: connection reset", "0.3.0"));
        // The update is found inside the failed state too, which is what a retry starts from.
        EXPECT_EQ(AppUpdateStore::try_available_update(t), update("0.3.0"));

        // The state is still failed here, so a success is accepted without passing through
        // downloading again.
        finish_update_download(
            t, update("0.3.0"), ReadyToInstallAppUpdate { update("0.3.0"), "/tmp/norla-0.3.0.tar.gz" });
        EXPECT_EQ(AppUpdateStore::try_state(t), ready("0.3.0"));
        EXPECT_EQ(AppUpdateStore::try_available_update(t), update("0.3.0"));
    }
    // This app had no install() call: set_state must do nothing and try_state must answer empty.
    gui::test::TestApp without_store;
    AppUpdateStore::set_state(without_store, available("0.3.0"));
    EXPECT_EQ(AppUpdateStore::try_state(without_store), kEmpty);
}

} // namespace
} // namespace workspace::app_update
