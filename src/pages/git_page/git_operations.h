#pragma once

// What every git operation of the Git page shares. An operation checks its preconditions
// on the UI thread, records "<Op> started", and queues its git work behind every other
// operation on the same repository (`RepoOperationQueue`); when the work is done its
// apply step runs on the UI thread: "<Op> succeeded", or "<Op> failed" with a telemetry
// report and an error notification, then a status reload and, for most, an editor
// refresh. Nothing cancels a queued operation: a status reload waits behind it, so every
// started operation reports its outcome and clears its in-flight flag.

#include "platform/base/error.h"
#include "workspace/telemetry/sentry_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace workspace::git_page {

// The texts of one operation. An empty `key` means the operation records no breadcrumbs
// and no telemetry and only shows its notification on failure.
struct OperationTexts {
    std::string name; // "Stage file": "<name> started", "<name> succeeded", "<name> failed"
    std::string key; // "git.stage_file"
    std::string failure_title; // the error notification's title
};

// A repository path as text in breadcrumbs, dialog texts and notification titles: bytes
// that are not UTF-8 replaced, line feeds and carriage returns dropped.
std::string display_path(std::string_view path);

// What a failure shows: the outermost message of the error's chain.
std::string display_text(const Error& error);

// What a repository is in the middle of, when it is in the middle of anything.
struct ConflictSnapshot {
    std::optional<std::string> first_conflicted_path;
    bool merge_in_progress = false;
    bool rebase_in_progress = false;
    bool operator==(const ConflictSnapshot&) const = default;
};

// What a merge left: its result, the current branch read before it, and the first
// conflicted path when it failed.
struct MergeOutcome {
    Result<void> result;
    std::optional<std::string> current_branch;
    std::optional<std::string> conflicted_path;
};

// The identity all Git page error notifications share, so a newer one replaces an older
// one still on screen.
inline constexpr std::string_view kGitErrorNotificationId = "git-page-error";

} // namespace workspace::git_page
