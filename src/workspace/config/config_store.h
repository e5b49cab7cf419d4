#pragma once

// The configuration database: settings, shortcut overrides, recent repositories, pinned
// repositories and saved pull-request lists in one SQLite file (see config_paths.h).
//
// Every operation opens the file, brings the schema up to date, does its work and closes
// it again; nothing is cached. No operation fails towards its caller: a failure prints
// one line starting "Failed to " on standard error and the operation returns its default
// or does nothing. Call from the UI thread.

#include "workspace/api/github_home_pull_request_tab.h"
#include "workspace/config/app_settings.h"
#include "workspace/core/shortcut_id.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::config {

struct RecentRepository {
    std::string path;

    bool operator==(const RecentRepository&) const = default;
};

class ConfigStore {
public:
    // The stored settings; the defaults when the row cannot be read.
    static AppSettings load_app_settings();
    static void persist_app_settings(const AppSettings& settings);

    // Rows whose storage key names a shortcut and whose keystroke text parses, with the
    // text exactly as stored. Other rows are skipped and stay in the table.
    static shortcuts::ShortcutOverrideMap load_shortcut_overrides();
    static void persist_shortcut_override(shortcuts::ShortcutId id, std::string_view keystroke);
    static void clear_shortcut_override(shortcuts::ShortcutId id);

    // Most recently opened first; the list is neither limited nor pruned.
    static std::vector<RecentRepository> load_recent_repositories();
    // Moves `path` to the front. A path that is not valid UTF-8 is not stored (and says so),
    // since a lossy copy would name another folder.
    static void persist_recent_repository(const std::filesystem::path& path);

    // Full names ("owner/repo"), earliest pinned first.
    static std::vector<std::string> load_pinned_repos();
    // Pinning again keeps the first pin time.
    static void pin_repo(std::string_view full_name);
    static void unpin_repo(std::string_view full_name);

    // The saved lists in stored order, normalised, without lists whose id or name is empty
    // or whose stored filters do not read as a filter set. With no usable row the default
    // lists (`api::seed_github_home_pull_request_tabs`) are stored and the stored result
    // returned; when the file cannot be opened or the table not read, the default lists
    // are returned without touching the table.
    static std::vector<api::GithubHomePullRequestTab> load_or_seed_github_home_pull_request_tabs();
    // Replaces every saved list (normalised, filters as their JSON text) in one
    // transaction: on any failure the earlier lists stay.
    static void persist_github_home_pull_request_tabs(const std::vector<api::GithubHomePullRequestTab>& tabs);

    // Seconds since the epoch stamped on writes; replaceable so tests can order writes.
    static void set_clock_for_testing(std::function<int64_t()> clock);
};

} // namespace workspace::config
