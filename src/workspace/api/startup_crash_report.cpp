#include "workspace/api/startup_crash_report.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(StartupCrashReport,
    { "crashId", &Self::crash_id },
    { "message", &Self::message },
    { "panicLocation", &Self::panic_location },
    { "backtrace", &Self::backtrace },
    { "threadName", &Self::thread_name },
    { "appVersion", &Self::app_version },
    { "release", &Self::release },
    { "os", &Self::os },
    { "arch", &Self::arch },
    { "appProfile", &Self::app_profile },
    { "happenedAt", &Self::happened_at },
    { "pathname", &Self::pathname },
    { "workspacePage", &Self::workspace_page },
    { "gitContext", &Self::git_context },
    { "githubPrContext", &Self::github_pr_context })
// clang-format on

} // namespace workspace::api
