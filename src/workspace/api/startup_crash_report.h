#pragma once

// Stand-in: the crash record belongs to the crash-report module, which is not built yet; it
// moves there (with its text form and the pending-report file) when that module exists.
// Here it has only what the crash upload needs: its fields and its JSON form.

#include "platform/json/record.h"
#include "workspace/telemetry/crash_context.h"

#include <optional>
#include <string>

namespace workspace::api {

// One crash. Absent optionals are left out of the JSON form; inside the nested contexts
// absent values are written as null.
struct StartupCrashReport {
    std::string crash_id; // "crash-<ms>-<pid>"
    std::string message;
    std::optional<std::string> panic_location;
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
};
NORLA_JSON_RECORD_DECLARE(StartupCrashReport);

} // namespace workspace::api
