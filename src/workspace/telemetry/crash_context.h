#pragma once

// Where the user was, kept current as they move around so that a crash report can say it
// without asking the UI at the moment of the crash.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace workspace::sentry_context {

// The Git page's description. `repo_name` and `repo_hash` are both present or both absent.
struct CrashGitContext {
    std::optional<std::string> repo_name;
    std::optional<std::string> repo_hash;
    std::optional<std::string> selected_file; // without line breaks
    std::optional<std::string> branch;
    std::string sidebar_mode; // "changes" or "history"
    std::string diff_view; // "split", "inline" or "markdown_preview"

    bool operator==(const CrashGitContext&) const = default;
};
NORLA_JSON_RECORD_DECLARE(CrashGitContext);

// The pull-request page's description.
struct CrashGithubPrContext {
    std::string owner;
    std::string repo;
    uint64_t number = 0;
    std::optional<std::string> selected_file;
    std::optional<uint64_t> active_tab;

    bool operator==(const CrashGithubPrContext&) const = default;
};
NORLA_JSON_RECORD_DECLARE(CrashGithubPrContext);

struct CrashContextSnapshot {
    std::optional<std::string> pathname;
    std::optional<std::string> workspace_page;
    std::optional<CrashGitContext> git_context;
    std::optional<CrashGithubPrContext> github_pr_context;

    bool operator==(const CrashContextSnapshot&) const = default;
};

// A copy of the current snapshot; all fields absent when its lock was left poisoned.
// Safe to call from any thread, the crashing one included.
[[nodiscard]] CrashContextSnapshot current_crash_context_snapshot();
// As above, but never waits: all fields absent when another thread holds the lock (or the
// crash happened while this thread held it).
[[nodiscard]] CrashContextSnapshot try_current_crash_context_snapshot();

// Writers, used by the telemetry operations; each leaves the snapshot alone when its lock
// was left poisoned.
void set_snapshot_route(std::string pathname, std::string workspace_page);
void set_snapshot_git_context(std::optional<CrashGitContext> context);
void set_snapshot_github_pr_context(std::optional<CrashGithubPrContext> context);

// Empties the snapshot (for tests that start from a clean process state).
void reset_crash_context_snapshot_for_testing();

} // namespace workspace::sentry_context
