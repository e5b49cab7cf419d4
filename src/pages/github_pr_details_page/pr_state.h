#pragma once

// What the pull-request page knows, grouped by role: the pull request and its lists, the
// Changes tab and the local clone. Each group says what a load of
// another pull request does to it (`reset_for_load`); fields a load keeps are left alone
// there. Plain data read and written on the UI thread by the page and its parts.
//
// Every fetched part has four pieces of state: its data, a loading flag, an error text
// (empty: no error shown) and one task slot. Storing a task in a slot drops, and so
// cancels, the task that was there. Reads of a part share its slot; writes get slots of
// their own, so a refresh never drops a write's outcome.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gfm_markdown_viewer/preview_segments.h"
#include "gui/focus.h"
#include "gui/image.h"
#include "gui/scroll_handle.h"
#include "gui/task.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/merge_panel.h"
#include "pages/github_pr_details_page/people_panel.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "pages/github_pr_details_page/pr_write.h"
#include "pages/github_pr_details_page/review_panel.h"
#include "pages/github_shared/comment_lists.h"
#include "workspace/api/github_pull_request_checks.h"
#include "workspace/api/github_pull_request_comments.h"
#include "workspace/api/github_pull_request_details.h"
#include "workspace/api/github_pull_request_files.h"
#include "workspace/api/github_pull_request_filter_options.h"
#include "workspace/api/github_pull_request_merge.h"
#include "workspace/api/github_pull_request_reviews.h"
#include "workspace/common/file_preview.h"
#include "workspace/core/active_local_repo.h"

namespace workspace::github_pr_details_page {

// The page's two tabs; `active_tab` holds one of these.
inline constexpr std::size_t kOverviewTab = 0;
inline constexpr std::size_t kChangesTab = 1;

using ErrorText = std::optional<std::string>;

// Logins, owners and repository names compare ignoring the case of A-Z.
[[nodiscard]] inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

using TaskSlot = gui::Task<void>;

// The pull request and its lists, as the backend last gave them.
struct PrRecord {
    std::optional<api::GithubPullRequestDetails> details;
    TaskSlot details_task;
    ErrorText details_error;

    std::vector<api::GithubPullRequestCommit> commits; // newest first
    std::map<std::string, api::GithubPullRequestCommit> commits_by_sha;
    std::optional<std::string> commit_filter; // the commit whose own changes the Changes tab shows
    bool commits_loading = false;
    TaskSlot commits_task;
    ErrorText commits_error;

    std::optional<api::GithubPullRequestChecksSummary> checks;
    bool checks_loading = false;
    TaskSlot checks_task;
    ErrorText checks_error;

    std::optional<api::GithubPullRequestMergeReadiness> merge_readiness;
    bool merge_readiness_loading = false;
    TaskSlot merge_readiness_task;
    ErrorText merge_readiness_error;

    std::vector<api::GithubPullRequestIssueComment> issue_comments;
    bool issue_comments_loading = false;
    TaskSlot issue_comments_task;
    ErrorText issue_comments_error;

    std::vector<api::GithubPullRequestReview> reviews;
    bool reviews_loading = false;
    // An answer for this pull request's reviews landed (a failure too): until then an
    // empty list says nothing about them.
    bool reviews_answered = false;
    // A list of this pull request's reviews was read (a failure leaves it unknown).
    bool reviews_listed = false;
    TaskSlot reviews_task;
    ErrorText reviews_error;

    std::vector<api::GithubPullRequestReviewComment> review_comments;
    bool review_comments_loading = false;
    TaskSlot review_comments_task;
    ErrorText review_comments_error;

    std::vector<gfm_markdown_viewer::GithubBlobLineReference> description_code_references;

    // Moves on whenever commits, conversation comments, reviews or review comments change,
    // so the timeline is rebuilt only then.
    std::uint64_t timeline_revision = 0;
    // Moves on whenever the details change, their labels, assignees and requested
    // reviewers included, so what the people and label rows show is made again only then.
    std::uint64_t people_revision = 0;

    // Every part loading again, nothing of the previous pull request kept.
    void reset_for_load();
};

using github_shared::put_back;
using github_shared::replace_or_append;

// The text inputs the page creates once and keeps for every pull request.
struct PageInputs {
    gui::Entity<kit::InputState> tree_search_input; // "Search in file contents..."

    // With the conversation composer's and the merge, review and people panels', which go
    // to `made_composer`, `made_merge`, `made_review` and `made_people`.
    static PageInputs create(gui::Window& window, gui::App& app,
        std::optional<gui::Entity<kit::InputState>>& made_composer, std::optional<MergeInputs>& made_merge,
        std::optional<gui::Entity<kit::InputState>>& made_review, std::optional<PeopleInputs>& made_people);
};

// One changed file of the pull request, shared by the index, the tree and the selection.
struct GithubPrFileDiff {
    enum class Status : std::uint8_t { Added, Modified, Deleted, Renamed };
    std::string path;
    std::optional<std::string> previous_path; // renamed files
    Status status = Status::Modified;
    bool operator==(const GithubPrFileDiff&) const = default;
};

// One file of the local clone's HEAD tree: `path` holds its exact bytes (what is read),
// `display` the same as UTF-8 without line breaks (what is shown).
struct GithubPrLocalProjectFile {
    std::string path;
    std::string display;
    bool operator==(const GithubPrLocalProjectFile&) const = default;
};

// ---- the file viewer's records ----

// The two versions of a changed file as fetched; an entry with neither side records that
// the backend had no content for either.
struct GithubPrFileContents {
    std::optional<std::string> base;
    std::optional<std::string> head;
    bool operator==(const GithubPrFileContents&) const = default;
};

// A file shown as something other than text: an image, or the mark that it is binary.
struct GithubPrBinaryPreview {
    std::shared_ptr<const RasterImage> image;
    bool operator==(const GithubPrBinaryPreview&) const = default;
};

// An image decoded or an SVG rendered in the background, or why that failed.
struct GithubPrRenderedPreview {
    enum class State : std::uint8_t { NotRendered, Rendered, Failed };
    State state = State::NotRendered;
    std::shared_ptr<const gui::Image> image;
    std::string error;
};

// The texts the content search fetched (one side per file, none: the backend had none),
// shared with the search jobs so that a superseded job's fetches serve the next one. Only
// one job fetches at a time, so a file is fetched once even while jobs overlap.
struct SearchTextCache {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> texts;
    std::mutex fetch_mutex; // held around one file's look-up, fetch and store
};

// The Changes tab: the changed files, the selection and the content search.
struct ChangesState {
    std::map<std::string, std::shared_ptr<const GithubPrFileDiff>> changed_files;
    bool files_loading = false;
    TaskSlot files_task;
    ErrorText files_error;
    std::uint64_t files_generation = 0;
    std::optional<std::string> pending_tree_path; // reselected once the files are in again
    bool show_local_project_files = false;

    std::shared_ptr<const GithubPrFileDiff> selected_file;
    std::optional<std::string> selected_file_path;
    bool file_loading = false;
    ErrorText file_notice;
    bool markdown_preview = false;
    // The preview's scroll column: its position and its keyboard.
    gui::ScrollHandle markdown_preview_scroll;
    gui::FocusHandle markdown_preview_focus = gui::FocusHandle::create();
    bool split_diff_view = false; // the application setting at construction and on entering the tab
    bool hide_whitespace = false; // kept by a load

    std::vector<std::uint64_t> visible_review_comment_ids;
    std::optional<std::uint64_t> active_review_comment_id;
    std::optional<std::uint64_t> pending_review_comment_link;
    bool review_comment_handlers_installed = true; // kept by a load
    ErrorText review_comment_write_error; // the diff editor's last refused or failed write

    std::string tree_search_query;
    std::optional<std::set<std::string>> tree_search_matches;
    bool tree_search_running = false;
    TaskSlot tree_search_task;
    ErrorText tree_search_error;
    std::uint64_t tree_search_generation = 0;
    std::size_t tree_cut_paths = 0; // paths the tree shows cut short
    bool tree_search_input_reset_pending = false;

    // ---- the file viewer ----
    std::map<std::string, GithubPrFileContents> file_contents;
    std::map<std::string, TaskSlot> file_content_fetches; // one per path; dropping one cancels it
    std::map<std::string, std::shared_ptr<const RasterImage>> file_assets; // none: binary without image
    std::map<std::string, TaskSlot> file_asset_fetches;
    std::optional<GithubPrBinaryPreview> binary_preview;
    GithubPrRenderedPreview image_preview; // the decoded image of `binary_preview`
    TaskSlot image_preview_task;
    std::optional<GithubPrRenderedPreview> svg_preview;
    std::optional<std::string> svg_preview_source;
    TaskSlot svg_preview_task;
    std::optional<std::string> diff_editor_path; // the path the diff editor was made for
    bool files_sidebar_options_open = false;
    // ---- the clone's unchanged files ----
    std::optional<std::filesystem::path> local_project_root; // the clone last listed
    bool local_project_files_loading = false;
    TaskSlot local_project_files_task;
    ErrorText local_project_files_error;
    std::map<std::string, std::shared_ptr<const GithubPrLocalProjectFile>> local_project_tree; // by exact path
    std::shared_ptr<const GithubPrLocalProjectFile> selected_local_project_file;
    TaskSlot local_project_file_task;
    std::uint64_t local_project_file_generation = 0;

    // The content search's own texts and the cancel flag of its running job.
    std::shared_ptr<SearchTextCache> search_texts = std::make_shared<SearchTextCache>();
    std::shared_ptr<std::atomic<bool>> tree_search_cancel;

    // Every cache of file contents emptied and every fetch of them dropped.
    void clear_file_caches();

    // `pending_review_comment_link` is the open target's comment.
    void reset_for_load(std::optional<std::uint64_t> review_comment_link);
};

// The review-comment writes of the diff editor and the Overview. Each write has a slot of
// its own and the slots outlive a load, so every write reports its outcome. An edit or a
// delete claims its comment until its outcome is handled, so that neither place starts a
// second write on a comment still being saved.
class ReviewCommentWrites {
public:
    // False while another edit or delete of `id` runs.
    [[nodiscard]] bool claim(std::uint64_t id) { return claimed_.insert(id).second; }
    void release(std::uint64_t id) { claimed_.erase(id); }
    [[nodiscard]] bool any_claimed() const { return !claimed_.empty(); }
    [[nodiscard]] std::size_t in_flight() const { return jobs_.in_flight(); }

    // As `PrWrites::start`, in a slot of its own that the page's `review_comment_writes()`
    // finds again.
    template<typename Call, typename Done>
    void start(const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call, Done done)
    {
        jobs_.start([](auto& page) -> PrWrites& { return page.review_comment_writes().jobs_; }, client, target, cx,
            std::move(call), std::move(done));
    }

private:
    PrWrites jobs_;
    std::set<std::uint64_t> claimed_;
};

// The local clone of the pull request's repository.
struct LocalCloneState {
    std::optional<ActiveLocalRepo> resolved_local_repo;
    bool resolved_local_repo_known = false;
    TaskSlot local_repo_match_task;
    std::uint64_t local_repo_match_generation = 0; // advanced, never reset, by a load

    bool local_branch_switching = false;
    TaskSlot local_branch_switch_task;
    ErrorText local_branch_switch_error;
    bool local_branch_syncing = false;
    TaskSlot local_branch_sync_task;
    ErrorText local_branch_sync_error;
    TaskSlot local_prepare_check_task; // the conflicts action's look at the clone

    void reset_for_load();
    // Forgets the match, so the next render looks again.
    void forget_match();
};

} // namespace workspace::github_pr_details_page
