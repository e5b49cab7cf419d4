#pragma once

// What the Git page tells the error telemetry: its git state as one small data map, merged
// into every breadcrumb and error it records, and the crash-report context kept in step
// with the page. UI thread.

#include "workspace/telemetry/sentry_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::git_page {

enum class GitSidebarMode { Changes, History };

std::string_view sidebar_mode_text(GitSidebarMode mode);

// The page facts the git data is built from.
struct GitTelemetryFacts {
    std::optional<std::filesystem::path> repo;
    std::optional<std::string> branch;
    std::optional<std::string> selected_file; // repository-relative bytes
    GitSidebarMode sidebar_mode = GitSidebarMode::Changes;
    bool split_diff_view = false;
    bool markdown_preview = false;
};

inline constexpr std::string_view kGitBreadcrumbCategory = "git.action";

// "markdown_preview" while the preview shows a selected Markdown or SVG file, else
// "split" or "inline" after the split choice.
std::string diff_view_name(const GitTelemetryFacts& facts);

// repo_name and repo_hash (with a repository), branch, selected_file (line breaks
// removed), sidebar_mode and diff_view.
sentry_context::Data sentry_git_data(const GitTelemetryFacts& facts);

// `data` with the git data's entries added where `data` has no entry of that key.
sentry_context::Data merge_git_data(const GitTelemetryFacts& facts, sentry_context::Data data);

void sync_sentry_git_context(const GitTelemetryFacts& facts);
void add_git_breadcrumb(const GitTelemetryFacts& facts, std::string_view message, sentry_context::Data data = {});
void record_git_expected_error(const GitTelemetryFacts& facts, std::string_view operation, std::string_view reason,
    sentry_context::Data data = {});
// Sends the message as a plain error whose display text is exactly `message`.
void record_git_unexpected_error(const GitTelemetryFacts& facts, std::string_view operation, std::string_view message,
    sentry_context::Data data = {});

} // namespace workspace::git_page
