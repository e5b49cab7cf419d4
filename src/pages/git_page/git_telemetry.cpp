/*
 * Turns the Git page's current facts into a flat map of strings and sends it along with
 * breadcrumbs and with expected and unexpected errors. The three recording functions pass their
 * own data through merge_git_data, which fills in what sentry_git_data builds.
 * sync_sentry_git_context skips the map and hands the facts over one by one. No state is kept
 * here; every call works from the facts it is given.
 */
#include "pages/git_page/git_telemetry.h"

#include "platform/unicode/utf8.h"
#include "workspace/common/file_preview.h"
#include "workspace/telemetry/sanitize_repo_path.h"

#include <algorithm>

namespace workspace::git_page {

std::string_view sidebar_mode_text(GitSidebarMode mode)
{
    return mode == GitSidebarMode::History ? "history" : "changes";
}

std::string diff_view_name(const GitTelemetryFacts& facts)
{
    // The preview wins over the split choice: with both flags set, a selected Markdown file gives
    // "markdown_preview" and a C++ file gives "split".
    if (facts.selected_file && facts.markdown_preview
        && (is_markdown_path(*facts.selected_file) || is_svg_path(*facts.selected_file)))
        return "markdown_preview";
    return facts.split_diff_view ? "split" : "inline";
}

sentry_context::Data sentry_git_data(const GitTelemetryFacts& facts)
{
    sentry_context::Data data;
    if (facts.repo) {
        // Only the name and hash go into the map, not the repository path.
        auto sanitized = sentry_context::sanitize_repo_path(*facts.repo);
        data["repo_name"] = sanitized.name;
        data["repo_hash"] = sanitized.hash;
    }
    if (facts.selected_file) {
        std::string file = platform::unicode::to_utf8_lossy(*facts.selected_file);
        std::erase_if(file, [](char c) { return c == '\n' || c == '\r'; });
        data["selected_file"] = std::move(file);
    }
    if (facts.branch)
        data["branch"] = platform::unicode::to_utf8_lossy(*facts.branch);
    data["sidebar_mode"] = std::string(sidebar_mode_text(facts.sidebar_mode));
    data["diff_view"] = diff_view_name(facts);
    return data;
}

sentry_context::Data merge_git_data(const GitTelemetryFacts& facts, sentry_context::Data data)
{
    // try_emplace leaves an existing key alone, so a "branch" passed in by the caller survives and
    // the page's branch is not used.
    for (auto& [key, value] : sentry_git_data(facts))
        data.try_emplace(key, std::move(value));
    return data;
}

void sync_sentry_git_context(const GitTelemetryFacts& facts)
{
    // Stays empty without a selection, so no file is not confused with an empty path.
    std::optional<std::filesystem::path> file;
    if (facts.selected_file)
        file = std::filesystem::path(*facts.selected_file);
    sentry_context::sync_git_context(
        facts.repo, file, facts.branch, sidebar_mode_text(facts.sidebar_mode), diff_view_name(facts));
}

void add_git_breadcrumb(const GitTelemetryFacts& facts, std::string_view message, sentry_context::Data data)
{
    sentry_context::add_breadcrumb(kGitBreadcrumbCategory, message, merge_git_data(facts, std::move(data)));
}

void record_git_expected_error(
    const GitTelemetryFacts& facts, std::string_view operation, std::string_view reason, sentry_context::Data data)
{
    sentry_context::record_expected_error(operation, reason, merge_git_data(facts, std::move(data)));
}

void record_git_unexpected_error(
    const GitTelemetryFacts& facts, std::string_view operation, std::string_view message, sentry_context::Data data)
{
    sentry_context::capture_unexpected_error(
        operation, Error(std::string(message)), merge_git_data(facts, std::move(data)));
}

} // namespace workspace::git_page
