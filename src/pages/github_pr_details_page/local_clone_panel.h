#pragma once

// The page's local clone: finding it (the repository open on the Git page first, then a
// search of the recent repositories off the UI thread), switching it to the pull-request
// branch and bringing it to the pull-request head, and the conflicts action that hands it
// to the Git page. Stash, switch and sync run in the repository's queue of git operations,
// so they never run beside each other or beside a Git page operation on that clone. It
// keeps its own state and reaches the page only through the page's public interface: the
// details shown, the pull request they are of, its window, and the unchanged files that
// follow a switch or sync. UI thread only.

#include <filesystem>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"
#include "pages/github_pr_details_page/local_clone.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/pr_state.h"
#include "pages/github_pr_details_page/pr_write.h"
#include "platform/base/error.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

// What follows a successful switch or sync of the local clone.
struct LocalPostAction {
    enum class Kind : std::uint8_t {
        CheckHeadThenOpenGitPage, // sync first when HEAD is not the pull-request head
        OpenGitPageAtMergeBase,
    };
    Kind kind = Kind::OpenGitPageAtMergeBase;
    std::string base_branch;
};

class LocalClonePanel {
public:
    // Forgets the clone of the previous pull request; a switch or sync under way is dropped.
    void reset_for_load() { state_.reset_for_load(); }
    // Forgets the match, so that the next frame looks again.
    void forget_match() { state_.forget_match(); }
    // Takes `repo` as the clone the search found.
    void adopt_found_clone(ActiveLocalRepo repo);

    // ---- finding the clone ----
    // The repository open on the Git page when it is a clone of the shown pull request.
    [[nodiscard]] std::optional<ActiveLocalRepo> active_for_pull_request(
        const GithubPrDetailsPage& page, gui::App& app) const;
    // That repository, else the clone the search found.
    [[nodiscard]] std::optional<ActiveLocalRepo> clone(const GithubPrDetailsPage& page, gui::App& app) const;
    [[nodiscard]] GithubPrLocalProjectAvailability availability(const GithubPrDetailsPage& page, gui::App& app) const;
    // Neither the Git page's repository nor a search has answered for the shown details.
    [[nodiscard]] bool needs_search(const GithubPrDetailsPage& page, gui::App& app) const;
    [[nodiscard]] bool searching() const { return state_.local_repo_match_task.is_active(); }
    [[nodiscard]] bool match_known() const { return state_.resolved_local_repo_known; }
    // Looks for a clone among the recent repositories off the UI thread, unless the Git
    // page's repository is one; one search at a time, a stale one's answer dropped.
    void refresh_match(const GithubPrDetailsPage& page, PrPageContext& cx);

    // ---- switching and syncing ----
    // Switches a clone on another branch, asking first when it has changes.
    void prompt_or_switch(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    // Brings a clone on the pull-request branch to its head (a fast-forward only).
    void update_to_head(GithubPrDetailsPage& page, bool stash, std::optional<LocalPostAction> post, PrPageContext& cx);
    void sync_to_head(GithubPrDetailsPage& page, const std::filesystem::path& path, bool stash,
        std::optional<LocalPostAction> post, PrPageContext& cx);
    [[nodiscard]] bool switching() const { return state_.local_branch_switching; }
    [[nodiscard]] bool syncing() const { return state_.local_branch_syncing; }
    [[nodiscard]] const std::optional<std::string>& switch_error() const { return state_.local_branch_switch_error; }
    [[nodiscard]] const std::optional<std::string>& sync_error() const { return state_.local_branch_sync_error; }
    void clear_sync_error() { state_.local_branch_sync_error.reset(); }

    // ---- the Overview's conflicts action ----
    // Prepares the clone and opens the Git page at the merge base.
    void open_in_git_page(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    gui::AnyElement render_conflicts_action(
        const GithubPrDetailsPage& page, const ConflictsRow& row, PrPageContext& cx);

private:
    void confirm_switch_with_stash(
        const GithubPrDetailsPage& page, std::optional<LocalPostAction> post, gui::Window& window, PrPageContext& cx);
    void switch_to_pr_branch(
        GithubPrDetailsPage& page, bool stash, std::optional<LocalPostAction> post, PrPageContext& cx);
    static void apply_branch_result(GithubPrDetailsPage& page, bool switched, Result<ActiveLocalRepo> result,
        const std::filesystem::path& path, const std::optional<LocalPostAction>& post, PrPageContext& cx);
    void sync_snapshot(const GithubPrDetailsPage& page, const ActiveLocalRepo& snapshot, PrPageContext& cx);
    void execute_post_action(GithubPrDetailsPage& page, const LocalPostAction& post, const std::filesystem::path& path,
        const std::optional<std::string>& head, PrPageContext& cx);
    static void confirm_open_git_page_with_stash(
        const std::filesystem::path& path, const LocalPostAction& post, gui::Window& window, PrPageContext& cx);

    LocalCloneState state_;
};

} // namespace workspace::github_pr_details_page
