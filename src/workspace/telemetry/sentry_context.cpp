/*
 * Turns application events into scope changes, breadcrumbs and error events of the crash-report
 * client, and mirrors route, Git and pull-request details into the crash context snapshot. What
 * the sync functions put on the scope stays until a later call replaces or clears it, so an error
 * captured afterwards carries the current screen. Unexpected errors first pass a shared table of
 * recent keys, which decides between an event and a breadcrumb. That table and the replaceable
 * clock have separate locks that are not held together.
 */
#include "workspace/telemetry/sentry_context.h"

#include "platform/sentry/client.h"
#include "workspace/core/guarded.h"
#include "workspace/core/unicode_text.h"
#include "workspace/telemetry/crash_context.h"
#include "workspace/telemetry/sanitize_repo_path.h"

#include <map>
#include <mutex>

namespace workspace::sentry_context {
namespace {

namespace sentry = platform::sentry;
using Clock = std::chrono::steady_clock;

// clear_git_context removes exactly these, so a tag added to sync_git_context must be listed here
// too, or it would stay on events after the page is left. The pull-request list below follows the
// same rule.
constexpr const char* kGitTags[] = {
    "git.repo_name",
    "git.repo_hash",
    "git.selected_file",
    "git.branch",
    "git.sidebar_mode",
    "git.diff_view",
};
constexpr const char* kGithubPrTags[] = { "github.owner", "github.repo", "github.pr_number", "github.selected_file" };

// Guards g_clock and stays locked while that function runs, so a clock must not call
// set_dedup_clock_for_testing.
std::mutex g_clock_mutex;
std::function<Clock::time_point()> g_clock;

Clock::time_point dedup_now()
{
    std::lock_guard lock(g_clock_mutex);
    return g_clock ? g_clock() : Clock::now();
}

Guarded<std::map<std::string, Clock::time_point>>& dedup_state()
{
    // Allocated once and not deleted, so an error reported during static destruction still finds a
    // live table.
    static auto* state = new Guarded<std::map<std::string, Clock::time_point>>();
    return *state;
}

enum class Occurrence { Send, Repeat };

// Looks up and records the key under one lock, so of two threads reporting the same error at once
// only one gets Send. A repeat leaves the stored time alone: sent at 0 s and repeated at 200 s,
// the key is free again at 300 s.
Occurrence register_occurrence(const std::string& key)
{
    Clock::time_point now = dedup_now();
    auto occurrence = dedup_state().with_lock([&](auto& last_sent) {
        // Dropping expired entries first makes the lookup below a plain membership test and keeps
        // the map from growing with old keys.
        std::erase_if(last_sent, [&](const auto& entry) { return now - entry.second >= kDedupWindow; });
        if (last_sent.contains(key))
            return Occurrence::Repeat;
        last_sent[key] = now;
        return Occurrence::Send;
    });
    // A poisoned state cannot be trusted to de-duplicate; sending is the safe side.
    return occurrence.value_or(Occurrence::Send);
}

// The selected file's text for reports: UTF-8, without line breaks.
std::string clean_file_text(const std::filesystem::path& file)
{
    std::string text = to_utf8_lossy(file.native());
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

} // namespace

void add_breadcrumb(std::string_view category, std::string_view message, Data data)
{
    if (!sentry::is_active())
        return;
    sentry::Breadcrumb crumb;
    crumb.category = std::string(category);
    crumb.message = std::string(message);
    crumb.data = std::move(data);
    sentry::add_breadcrumb(std::move(crumb));
}

void record_expected_error(std::string_view operation, std::string_view reason, Data data)
{
    // Written over the caller's data, so these three win against caller fields of the same name.
    data["operation"] = std::string(operation);
    data["reason"] = std::string(reason);
    data["expected"] = true;
    add_breadcrumb("app.expected_error", std::string(operation) + ": " + std::string(reason), std::move(data));
}

void capture_unexpected_error(std::string_view operation, const Error& error, Data data)
{
    std::string text = error.to_string();
    // The text includes the error's context, as in "git.commit|commit: index locked", so one root
    // failure reached through another operation or context counts as a different error.
    std::string key = std::string(operation) + "|" + text;
    data["operation"] = std::string(operation);
    data["error"] = text;
    // Comes before the client check, so the window opens even while no client is active.
    if (register_occurrence(key) == Occurrence::Repeat) {
        data["deduplicated"] = true;
        add_breadcrumb("app.unexpected_error", "Deduplicated unexpected error", std::move(data));
        return;
    }
    if (!sentry::is_active())
        return;
    // Holds a temporary scope until the function returns. The capture must happen before that, and
    // later events do not see these tags and extras.
    auto pushed = sentry::push_scope();
    sentry::configure_scope([&](sentry::Scope& scope) {
        scope.set_tag("error.kind", "unexpected");
        scope.set_tag("error.op", std::string(operation));
        for (auto& [name, value] : data)
            scope.set_extra(name, std::move(value));
    });
    sentry::capture_error(error);
}

void sync_auth_state(const AuthState& state)
{
    std::string name(auth_state_name(state));
    sentry::configure_scope([&](sentry::Scope& scope) {
        scope.set_tag("auth.state", name);
        if (const auto* signed_in = std::get_if<AuthAuthenticated>(&state)) {
            const User& account = signed_in->user;
            scope.set_user(sentry::User { account.id, account.email, signed_in_github_login(account) });
            scope.set_tag("user.role", std::string(user_role_name(account.role)));
        } else {
            // User and role outlive the call that set them, so leaving the signed-in state has to
            // remove both, or later events would still name the old account.
            scope.set_user(std::nullopt);
            scope.remove_tag("user.role");
        }
    });
    add_breadcrumb("auth.state", "Auth state changed", { { "state", name } });
}

void sync_workspace_page(std::optional<WorkspaceRoute> previous, WorkspaceRoute current)
{
    Data fields;
    if (previous)
        fields["from"] = std::string(telemetry_name(*previous));
    fields["to"] = std::string(telemetry_name(current));
    sentry::configure_scope([&](sentry::Scope& scope) {
        scope.set_tag("workspace.page", std::string(telemetry_name(current)));
        // Not moved, as the breadcrumb below needs the same fields.
        scope.set_context("ui_state", fields);
    });
    add_breadcrumb("ui.navigation", "Workspace page changed", std::move(fields));
}

void sync_workspace_route(std::string_view pathname, WorkspaceRoute page)
{
    set_snapshot_route(std::string(pathname), std::string(telemetry_name(page)));
}

void sync_git_context(const std::optional<std::filesystem::path>& repository,
    const std::optional<std::filesystem::path>& selected_file, const std::optional<std::string>& branch,
    std::string_view sidebar_mode, std::string_view diff_view)
{
    // Filled first so that tags, context and snapshot take the same cleaned values; the repository
    // enters only as its name and hash.
    CrashGitContext context;
    context.sidebar_mode = std::string(sidebar_mode);
    context.diff_view = std::string(diff_view);
    if (repository) {
        auto label = sanitize_repo_path(*repository);
        context.repo_name = label.name;
        context.repo_hash = label.hash;
    }
    if (selected_file)
        context.selected_file = clean_file_text(*selected_file);
    context.branch = branch;

    sentry::configure_scope([&](sentry::Scope& scope) {
        Data fields = { { "sidebar_mode", context.sidebar_mode }, { "diff_view", context.diff_view } };
        scope.set_tag("git.sidebar_mode", context.sidebar_mode);
        scope.set_tag("git.diff_view", context.diff_view);
        // `fields` starts new on each call while tags persist, so an absent value simply stays out
        // of the context but has to be removed as a tag.
        auto set_or_remove = [&](const char* tag, const char* field, const std::optional<std::string>& value) {
            if (value) {
                scope.set_tag(tag, *value);
                fields[field] = *value;
            } else {
                scope.remove_tag(tag);
            }
        };
        set_or_remove("git.repo_name", "repo_name", context.repo_name);
        set_or_remove("git.repo_hash", "repo_hash", context.repo_hash);
        set_or_remove("git.selected_file", "selected_file", context.selected_file);
        set_or_remove("git.branch", "branch", context.branch);
        scope.set_context("git_state", std::move(fields));
    });
    // Comes last because the move gives away the values that the callback above reads.
    set_snapshot_git_context(std::move(context));
}

void clear_git_context()
{
    sentry::configure_scope([](sentry::Scope& scope) {
        for (const char* tag : kGitTags)
            scope.remove_tag(tag);
        scope.remove_context("git_state");
    });
    set_snapshot_git_context(std::nullopt);
}

void sync_github_pr_context(std::string_view owner, std::string_view repo, uint64_t number,
    const std::optional<std::string>& selected_file, std::optional<uint64_t> active_tab)
{
    sentry::configure_scope([&](sentry::Scope& scope) {
        Data fields = { { "owner", std::string(owner) }, { "repo", std::string(repo) }, { "number", number } };
        scope.set_tag("github.owner", std::string(owner));
        scope.set_tag("github.repo", std::string(repo));
        scope.set_tag("github.pr_number", std::to_string(number));
        if (selected_file) {
            fields["selected_file"] = *selected_file;
            scope.set_tag("github.selected_file", *selected_file);
        } else {
            scope.remove_tag("github.selected_file");
        }
        if (active_tab)
            fields["active_tab"] = *active_tab;
        scope.set_context("github_pr", std::move(fields));
    });
    // Initialised by position, so the arguments must follow the field order of
    // CrashGithubPrContext.
    set_snapshot_github_pr_context(
        CrashGithubPrContext { std::string(owner), std::string(repo), number, selected_file, active_tab });
}

void clear_github_pr_context()
{
    sentry::configure_scope([](sentry::Scope& scope) {
        for (const char* tag : kGithubPrTags)
            scope.remove_tag(tag);
        scope.remove_context("github_pr");
    });
    set_snapshot_github_pr_context(std::nullopt);
}

void set_dedup_clock_for_testing(std::function<Clock::time_point()> clock)
{
    {
        std::lock_guard lock(g_clock_mutex);
        g_clock = std::move(clock);
    }
    // Times of the old clock cannot be compared with the new one: an entry at 5000 s seen from a
    // clock at 0 s gives -5000 s, which is below the window and would count as a repeat.
    dedup_state().with_lock([](auto& last_sent) { last_sent.clear(); });
}

} // namespace workspace::sentry_context
