#pragma once

// One crash of the program as the crash reporter records it: the JSON form kept in the
// pending report and sent to the backend, and the text form written to the crash log.
// Kept with the crash contexts, below the backend client that sends it.

#include "platform/base/error.h"
#include "platform/json/record.h"
#include "workspace/telemetry/crash_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace workspace::crash_report {

// Absent optionals are left out of the JSON form; inside the nested contexts absent
// values are written as null. Reading requires crashId, message, appVersion, os, arch,
// appProfile and happenedAt, and ignores keys it does not know.
struct StartupCrashReport {
    std::string crash_id; // "crash-<ms>-<pid>"
    std::string message;
    std::optional<std::string> panic_location; // "<file>:<line>:<column>"
    std::optional<std::string> backtrace;
    std::optional<std::string> thread_name;
    std::string app_version;
    std::optional<std::string> release;
    std::string os;
    std::string arch;
    std::string app_profile; // "dev" or "prod"
    std::string happened_at; // RFC 3339, UTC
    std::optional<std::string> pathname;
    std::optional<std::string> workspace_page;
    std::optional<sentry_context::CrashGitContext> git_context;
    std::optional<sentry_context::CrashGithubPrContext> github_pr_context;

    bool operator==(const StartupCrashReport&) const = default;

    // The text form: "Norla Desktop Crash Report", the crash's facts one per line, then the
    // backtrace (at most 20000 characters, longer ones cut to 19997 and "...") and the UI,
    // git and pull-request sections of whatever context is present. No final line break.
    [[nodiscard]] std::string details_text() const;
};
NORLA_JSON_RECORD_DECLARE(StartupCrashReport);

// The JSON form with one key per line and two spaces of indentation per level, as the
// pending report is stored; no line break after the closing brace.
[[nodiscard]] std::string pretty_json(const StartupCrashReport& report);

// Reads the JSON form (compact or pretty).
[[nodiscard]] Result<StartupCrashReport> read_startup_crash_report(std::string_view json);

} // namespace workspace::crash_report
