#include "workspace/telemetry/crash_context.h"

#include "workspace/core/guarded.h"

namespace workspace::sentry_context {

// clang-format off
NORLA_JSON_RECORD(CrashGitContext,
    { "repoName", &Self::repo_name, json::write_null },
    { "repoHash", &Self::repo_hash, json::write_null },
    { "selectedFile", &Self::selected_file, json::write_null },
    { "branch", &Self::branch, json::write_null },
    { "sidebarMode", &Self::sidebar_mode },
    { "diffView", &Self::diff_view })

NORLA_JSON_RECORD(CrashGithubPrContext,
    { "owner", &Self::owner },
    { "repo", &Self::repo },
    { "number", &Self::number },
    { "selectedFile", &Self::selected_file, json::write_null },
    { "activeTab", &Self::active_tab, json::write_null })
// clang-format on

namespace {

// Never freed: the crash path may run while static objects are being destroyed.
Guarded<CrashContextSnapshot>& crash_snapshot_state()
{
    static auto* state = new Guarded<CrashContextSnapshot>();
    return *state;
}

} // namespace

CrashContextSnapshot current_crash_context_snapshot()
{
    return crash_snapshot_state()
        .with_lock([](CrashContextSnapshot& s) { return s; })
        .value_or(CrashContextSnapshot {});
}

CrashContextSnapshot try_current_crash_context_snapshot()
{
    return crash_snapshot_state()
        .try_with_lock([](CrashContextSnapshot& s) { return s; })
        .value_or(CrashContextSnapshot {});
}

void set_snapshot_route(std::string pathname, std::string workspace_page)
{
    crash_snapshot_state().with_lock([&](CrashContextSnapshot& s) {
        s.pathname = std::move(pathname);
        s.workspace_page = std::move(workspace_page);
    });
}

void set_snapshot_git_context(std::optional<CrashGitContext> context)
{
    crash_snapshot_state().with_lock([&](CrashContextSnapshot& s) { s.git_context = std::move(context); });
}

void set_snapshot_github_pr_context(std::optional<CrashGithubPrContext> context)
{
    crash_snapshot_state().with_lock([&](CrashContextSnapshot& s) { s.github_pr_context = std::move(context); });
}

void reset_crash_context_snapshot_for_testing()
{
    crash_snapshot_state().with_lock([](CrashContextSnapshot& s) { s = {}; });
}

} // namespace workspace::sentry_context
