#pragma once

// The application's entry to error reporting: breadcrumbs, expected and unexpected
// failures, and the scope (tags, contexts, user) that says what the user is looking at.
// Scope, breadcrumb and event parts act only while the crash-report client is active; the
// crash context snapshot and the de-duplication of unexpected errors are kept regardless.
// Callable from any thread; nothing here fails towards the caller.

#include "platform/base/error.h"
#include "platform/sentry/event.h"
#include "workspace/core/auth_state.h"
#include "workspace/core/workspace_route.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::sentry_context {

// Breadcrumb data and event extras, ordered by key.
using Data = platform::sentry::Map;

// Unexpected errors with the same operation and text are sent at most once per window.
inline constexpr std::chrono::seconds kDedupWindow { 300 };

// One breadcrumb of type "default", level info, stamped now.
void add_breadcrumb(std::string_view category, std::string_view message, Data data = {});

// A failure that is part of normal use (an unauthorized answer, a merge conflict): a
// breadcrumb "<operation>: <reason>" in category "app.expected_error", with `operation`,
// `reason` and `expected` = true added to `data`. Sends nothing.
void record_expected_error(std::string_view operation, std::string_view reason, Data data = {});

// A failure that should not happen: an error event tagged `error.kind` = "unexpected" and
// `error.op` = `operation`, with `data` plus `operation` and `error` (the display text) as
// extras. Within the window after an event for the same operation and text, only a
// "Deduplicated unexpected error" breadcrumb is recorded; repeats do not extend the window.
// `operation` is a dotted key ("api.http", "git.commit").
void capture_unexpected_error(std::string_view operation, const Error& error, Data data = {});

// Tags the sign-in state, sets or clears the user, and records the change.
void sync_auth_state(const AuthState& state);

// Tags the page and records the change; `previous` is none on the first page.
void sync_workspace_page(std::optional<WorkspaceRoute> previous, WorkspaceRoute current);

// Stores the router path and page name in the crash context snapshot; nothing else. Cheap
// enough to call on every render.
void sync_workspace_route(std::string_view pathname, WorkspaceRoute page);

// Describes the Git page: `sidebar_mode` "changes" or "history", `diff_view` "split",
// "inline" or "markdown_preview". Absent values remove their tags.
void sync_git_context(const std::optional<std::filesystem::path>& repository,
    const std::optional<std::filesystem::path>& selected_file, const std::optional<std::string>& branch,
    std::string_view sidebar_mode, std::string_view diff_view);
void clear_git_context();

// Describes the pull-request page; `active_tab` is the index of its active tab.
void sync_github_pr_context(std::string_view owner, std::string_view repo, uint64_t number,
    const std::optional<std::string>& selected_file, std::optional<uint64_t> active_tab);
void clear_github_pr_context();

// The monotonic clock of de-duplication; replaceable so tests can step through the window.
// Forgets every recorded error; an empty function restores the real clock.
void set_dedup_clock_for_testing(std::function<std::chrono::steady_clock::time_point()> clock);

} // namespace workspace::sentry_context
