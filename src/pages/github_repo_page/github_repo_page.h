#pragma once

// The repository page: one entity for the whole run, behind "/github/{owner}/{repo}" and
// ".../{readme,code,pulls,issues}" for its tabs. Every repository shown is loaded into
// it; other pages reach it only through `GithubRepoPageHandle`, which the constructor
// installs.
//
// Showing a repository forgets the previous one and fetches its details first; the branch
// list, the README (on the Readme tab) and the file tree (on the Overview and Code tabs)
// follow once the details are in, all for the effective branch. Each load has its own
// task slot — storing a new task cancels the old one — and a counter or the key it was
// made for, so answers of another repository, branch or older request are dropped.
// Everything runs on the UI thread; backend calls run on the blocking pool and come back
// through a weak reference.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "editor/editor.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/image.h"
#include "gui/scroll_handle.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "kit/tree.h"
#include "pages/github_repo_page/branch_items.h"
#include "pages/github_repo_page/code_tree.h"
#include "pages/github_repo_page/issue_sheet.h"
#include "pages/github_repo_page/list_rows.h"
#include "pages/github_repo_page/readme_section.h"
#include "ui/command_palette_command.h"
#include "workspace/api/api_client.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/palette/page_palettes.h"

namespace workspace::github_repo_page {

// The tabs, in the order the tab bar shows them.
inline constexpr std::size_t kOverviewTab = 0;
inline constexpr std::size_t kReadmeTab = 1;
inline constexpr std::size_t kCodeTab = 2;
inline constexpr std::size_t kPullRequestsTab = 3;
inline constexpr std::size_t kIssuesTab = 4;
inline constexpr std::size_t kTabCount = 5;

// The path segment of a tab: none for the Overview, "readme", "code", "pulls", "issues".
[[nodiscard]] std::string_view tab_segment(std::size_t tab);

// What the branch, README and tree loads show for the backend's unauthorized answer.
inline constexpr std::string_view kAuthenticationRequired = "Authentication required. Please sign in again.";
// A load's error as shown: the text above for the backend's unauthorized answer.
[[nodiscard]] std::string load_error_text(const api::ApiCallError& error);

// An SVG render's outcome: the picture or the renderer's error text.
using SvgPreview = std::variant<std::shared_ptr<const gui::Image>, std::string>;

// The Code tab: the tree of the effective branch, the selected file and its contents.
struct CodeState {
    CodeFilesByPath files_by_path; // empty while no tree is loaded
    bool tree_loading = false;
    gui::Task<void> tree_task;
    std::optional<std::string> tree_error;
    std::size_t tree_cut_paths = 0; // paths the tree shows cut short
    CodeFileRef selected_file;
    // Content answers are applied only while it equals their path.
    std::optional<std::string> selected_path;
    // A path to open once the tree has loaded.
    std::optional<std::string> pending_path;
    bool file_loading = false;
    std::optional<std::string> file_error;
    // Contents by path; none records that the backend has no text for the file.
    std::unordered_map<std::string, std::optional<std::string>> file_contents;
    std::unordered_map<std::string, gui::Task<void>> file_tasks; // at most one per path
    bool preview_enabled = false; // Markdown and SVG files only
    std::optional<SvgPreview> svg_preview;
    std::optional<std::string> svg_preview_source; // the text last sent to rendering
    gui::Task<void> svg_preview_task;
    gfm_markdown_viewer::MarkdownRenderState markdown_preview_state;
    // The Markdown preview's scroll column: its position and its keyboard.
    gui::ScrollHandle markdown_preview_scroll;
    gui::FocusHandle markdown_preview_focus = gui::FocusHandle::create();
};

// The Pull Requests tab: filters sent with every request of its three states, and per
// state (Open, Merged, Closed) the page to fetch and what the last answer reported.
struct PullRequestListTab {
    api::GithubPullRequestSearchFilters filters;
    RepoPullRequestStateTab state_tab = RepoPullRequestStateTab::Open;
    std::array<std::optional<std::uint64_t>, kListStateCount> counts;
    std::array<std::uint64_t, kListStateCount> pages { 1, 1, 1 };
    std::array<std::uint64_t, kListStateCount> total_pages { 1, 1, 1 };
    std::optional<std::string> error;
    std::uint64_t loaded_rows = 0; // of the last applied answer, all states
    bool loading = false; // a fetch started and not applied
    gui::Task<void> task;
};

// The Issues tab: two requests (open, closed) whose closed answer fills both the Closed
// and the Not Planned list, so those two share one page number and total.
struct IssueListTab {
    api::GithubIssueSearchFilters filters;
    RepoIssueStateTab state_tab = RepoIssueStateTab::Open;
    std::array<std::optional<std::uint64_t>, 2> counts; // open, closed
    // Closed and Not Planned counted apart, known when every closed issue came in one page
    // (the closed total holds both).
    std::optional<std::array<std::uint64_t, 2>> closed_split;
    std::array<std::uint64_t, 2> pages { 1, 1 };
    std::array<std::uint64_t, 2> total_pages { 1, 1 };
    std::optional<std::string> error;
    std::uint64_t loaded_rows = 0;
    bool loading = false;
    gui::Task<void> task;
};

// The repository's labels and people that both tabs' token fields suggest.
struct FilterOptionsState {
    api::GithubPullRequestFilterOptions options;
    bool loading = false;
    std::optional<std::string> error;
    gui::Task<void> task;
};

// The positions of the Overview's scroll column and of the list tabs' filter columns, and
// the filter columns' keyboard (the Overview and the README scroll while the page has it).
struct ScrollColumns {
    gui::ScrollHandle overview;
    gui::ScrollHandle pull_request_filters;
    gui::ScrollHandle issue_filters;
    gui::FocusHandle filters = gui::FocusHandle::create();
};

// The controls of the two list tabs, made with the page and kept for its whole run.
struct ListControls {
    std::array<gui::Entity<PullRequestListState>, kListStateCount> pull_request_lists;
    std::array<gui::Entity<IssueListState>, kListStateCount> issue_lists;
    gui::Entity<kit::InputState> pull_request_search;
    gui::Entity<kit::InputState> issue_search;
    std::array<gui::Entity<kit::InputState>, kPullRequestTokenKinds> pull_request_tokens;
    std::array<gui::Entity<kit::InputState>, kIssueTokenKinds> issue_tokens;
    gui::Entity<kit::SelectState> review_select;
    gui::Entity<kit::SelectState> sort_select;
    gui::Entity<kit::SelectState> base_select;
    gui::Entity<kit::SelectState> issue_sort_select;
};

class GithubRepoPage {
public:
    using Context = gui::Context<GithubRepoPage>;

    // The page of `window`; installs `GithubRepoPageHandle` and the page's part of the
    // palettes. Starts no request.
    static gui::Entity<GithubRepoPage> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, Context& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_handle_; }

    // ---- showing and refreshing ----
    // Forgets everything of the shown repository (the same one included) but the issue
    // list's query, which the user keeps from one repository to the next, and shows
    // `owner`/`repo` (kept exactly as given) on the tab `target` names, writing no path.
    // The details load now; the branches, README and tree when the details are in.
    void load_repository(std::string owner, std::string repo, const GithubRepoTarget& target, Context& cx);
    // Shows `tab` and replaces the location with its path (no history entry); the same
    // tab again does nothing.
    void set_active_tab(std::size_t tab, gui::Window& window, Context& cx);
    // The details and branches again, and the active tab's data; the Code tab keeps its
    // selected file. Nothing while owner or repository is empty.
    void refresh_current_page(Context& cx);
    // The selected branch, else the default branch, trimmed; none when both are blank.
    [[nodiscard]] std::optional<std::string> effective_branch() const;
    // `owner`/`repo` is the repository shown, ASCII case aside: answers for another are dropped.
    [[nodiscard]] bool shows(std::string_view owner, std::string_view repo) const;
    // A load concerning the active tab runs (the handle's answer).
    [[nodiscard]] bool is_refreshing() const;

    // ---- branches ----
    void load_repository_branches(Context& cx);
    void set_branch_select_items(
        std::vector<GithubRepoBranchSelectItem> items, const std::optional<std::string>& branch);
    // Switches to `name` trimmed (blank or the selected one: nothing): forgets the README
    // and the Code tab and loads again what the active tab shows.
    void set_selected_branch(std::string_view name, Context& cx);
    // The branch select's confirmation of its entry `index`; none or out of range: nothing.
    void confirm_branch_select(std::optional<std::size_t> index, Context& cx);

    // ---- README ----
    // Loads the README of the effective branch on the Readme tab, once per branch unless
    // it failed.
    void load_readme_if_needed(Context& cx);
    // Routes a clicked README link: attachments through the backend, relative links to the
    // Code tab, GitHub addresses to the pages that show them. False leaves it to the
    // viewer (which opens http, https and mailto only).
    bool handle_readme_gfm_link(const std::string& link, gui::Window& window, Context& cx);

    // ---- the Code tab ----
    void reset_code_state(Context& cx);
    // Loads the tree of the effective branch on the Overview or Code tab while none is
    // loaded.
    void load_code_tree_if_needed(Context& cx);
    // Shows `file` (none: clears the selection) from the cache or after a fetch; the
    // selected one again does nothing.
    void set_selected_code_file(CodeFileRef file, Context& cx);
    [[nodiscard]] CodeFileRef find_code_file_for_repo_path(std::string_view path) const;
    // Selects and reveals the file `path` resolves to; false (nothing changed) without one.
    bool select_code_file_by_repo_path(std::string_view path, Context& cx);
    // Shows the file `path` resolves to on the Code tab: at once while the tree is loaded
    // (a "File not found" note when none matches), else once it has loaded.
    void open_code_path(std::string path, gui::Window& window, Context& cx);
    // The tree again, the selected file opened again once it is in.
    void reload_code_tree(Context& cx);
    // A path picked in the file search (bytes, decoded lossily).
    void select_code_file_from_palette(std::string_view path, Context& cx);
    // The Preview button: flips the preview of a Markdown or SVG file.
    void toggle_code_preview(Context& cx);
    // Renders the shown SVG text once per distinct text while its preview is on.
    void update_code_svg_preview(Context& cx);
    // What the file search offers: every file on the Code tab, none elsewhere.
    [[nodiscard]] palette::PageFileSearch code_file_search() const;
    void show_file_search_action(gui::Window& window, Context& cx);

    // ---- the palette ----
    // Carries out a GitHub address on this page (a repository here, a pull request with
    // this page to return to); none leaves any other action to the shell.
    std::optional<ui::command_palette::CommandPaletteResult> handle_command_palette_action(
        const ui::command_palette::CommandPaletteAction& action, gui::Window& window, Context& cx);

    // ---- the list tabs ----
    // Fetches the three pull-request states one after the other with the filters and
    // each state's page; nothing while owner or repository is blank.
    void refresh_pull_requests(Context& cx);
    // Fetches open and closed issues, one after the other, likewise.
    void refresh_issues(Context& cx);
    // The counts on the header's tabs: the reported totals, else the loaded rows, none
    // until a state answered.
    [[nodiscard]] std::optional<std::uint64_t> pull_request_tab_count() const;
    [[nodiscard]] std::optional<std::uint64_t> issue_tab_count() const;
    // A state tab's count, none until its state answered: the matching rows while a search
    // text is set, else the reported total (for Not Planned, the loaded rows unless every
    // closed issue came in one page).
    [[nodiscard]] std::optional<std::uint64_t> pull_request_state_count(
        RepoPullRequestStateTab tab, gui::App& app) const;
    [[nodiscard]] std::optional<std::uint64_t> issue_state_count(RepoIssueStateTab tab, gui::App& app) const;

    // Every change of a filter that takes effect sends page 1 for every state.
    void add_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, Context& cx);
    void remove_pull_request_filter_token(RepoFilterTokenKind kind, std::string_view text, Context& cx);
    void set_pull_request_review_status(api::GithubPullRequestReviewStatus status, Context& cx);
    void set_pull_request_sort(api::GithubPullRequestSearchSort sort, Context& cx);
    // None or blank: any base branch.
    void set_pull_request_base_filter(std::optional<std::string> base, Context& cx);
    void set_pull_request_include_drafts(bool include, Context& cx);
    // Nothing while no filter is active; text typed in the token fields stays.
    void clear_pull_request_filters(Context& cx);
    void set_active_pull_requests_tab(std::size_t index, gui::Window& window, Context& cx);
    // The shown state's page; the others keep theirs.
    void set_pull_request_page(std::uint64_t page, Context& cx);
    // Narrows the loaded rows of every state; no request.
    void apply_pull_requests_query(std::string_view text, Context& cx);
    void update_pr_base_select_items(Context& cx);
    // Opens the row `index` of a state's visible rows with this repository to return to.
    void open_pull_request_row(RepoPullRequestStateTab tab, std::size_t index, Context& cx);

    // The issue filters refresh on every change, also one that adds nothing.
    void add_issue_filter_token(RepoFilterTokenKind kind, std::string_view text, Context& cx);
    void remove_issue_filter_token(RepoFilterTokenKind kind, std::string_view text, Context& cx);
    void set_issue_sort(api::GithubPullRequestSearchSort sort, Context& cx);
    void clear_issue_filters(Context& cx);
    void set_active_issues_tab(std::size_t index, Context& cx);
    // Open's page, or the page Closed and Not Planned share.
    void set_issue_page(std::uint64_t page, Context& cx);
    void apply_issues_query(std::string_view text, Context& cx);
    void open_issue_row(RepoIssueStateTab tab, std::size_t index, Context& cx);
    // Opens the issue sheet for `issue` (and the comment a link named) over the page, and
    // settles the pending issue target.
    void open_issue_details_sheet(
        const api::GithubIssue& issue, std::optional<std::uint64_t> comment_id, gui::Window& window, Context& cx);
    // A drag of the sheet's handle to `pointer_x` in a viewport `viewport_width` wide.
    void resize_issue_sheet(float viewport_width, float pointer_x, Context& cx);

    // The labels and people the token fields suggest; nothing while owner or repository
    // is blank.
    void load_pull_request_filter_options(Context& cx);
    // At most six suggestions for a token field of `kind` from its input's text.
    [[nodiscard]] std::vector<std::string> filter_suggestions(
        RepoFilterTokenKind kind, std::string_view typed, std::span<const std::string> chosen) const;

    // ---- state (UI thread) ----
    std::string owner;
    std::string repo;
    std::size_t active_tab = kOverviewTab;
    // The issue an address named, kept while the Issues tab shows; its sheet opens once
    // its row is among the open issues, or the target is given up once they are in.
    std::optional<std::uint64_t> pending_issue_number;
    std::optional<std::uint64_t> pending_comment_id;
    bool pending_issue_settled = false;

    std::optional<api::GithubRepositoryDetails> repository_details;
    bool details_loading = false;
    std::optional<std::string> details_error;
    gui::Task<void> details_task;

    std::optional<std::string> selected_branch;
    std::vector<std::string> branches; // names as answered, neither trimmed nor sorted
    bool branches_loading = false;
    std::optional<std::string> branches_error;
    gui::Task<void> branches_task;
    std::uint64_t branch_request_seq = 0;
    GithubRepoBranchSelect branch_select;

    ReadmeSection readme;
    CodeState code;
    std::uint64_t code_generation = 0;
    PullRequestListTab pull_requests;
    IssueListTab issues;
    FilterOptionsState filter_options;
    std::uint64_t pull_request_request_seq = 0;
    std::uint64_t issue_request_seq = 0;
    ListControls list_controls;
    ScrollColumns columns;
    // The open issue sheet, and the width every sheet of this page opens with.
    gui::WeakEntity<GithubIssueDetailsSheetView> issue_sheet;
    float issue_sheet_width = kIssueSheetDefaultWidth;

    gui::Entity<kit::TreeState> code_tree_state;
    gui::Entity<editor::Editor> code_editor;
    std::shared_ptr<gfm_markdown_viewer::SyntaxHighlightCache> highlight_cache;

private:
    GithubRepoPage(gui::FocusHandle focus, api::ApiClient client, gui::Entity<kit::TreeState> tree_state,
        gui::Entity<editor::Editor> editor, ListControls controls);

    void subscribe_to_list_controls(Context& cx);
    void reset_list_tabs(Context& cx);
    void apply_pull_request_results(std::uint64_t seq, const std::string& request_owner,
        const std::string& request_repo,
        std::array<api::ApiResult<api::GithubRepositoryPullRequestsResponse>, kListStateCount> results, Context& cx);
    void set_pull_request_rows(std::vector<SharedPullRequestRow> rows, Context& cx);
    void apply_issue_results(std::uint64_t seq, const std::string& request_owner, const std::string& request_repo,
        std::array<api::ApiResult<api::GithubRepositoryIssuesResponse>, 2> results, Context& cx);
    void set_issue_rows(std::vector<SharedIssueRow> rows, Context& cx);
    void pull_request_filters_changed(Context& cx);
    void issue_filters_changed(Context& cx);
    [[nodiscard]] std::string search_text(const gui::Entity<kit::InputState>& input, gui::App& app) const;

    void start_details_fetch(bool refresh, Context& cx);
    void apply_details(bool refresh, const std::string& owner, const std::string& repo,
        api::ApiResult<api::GithubRepositoryDetails> result, Context& cx);
    // Fills the branch select with the branches listed so far and `branch`, selected.
    void seed_branch_select(const std::optional<std::string>& branch);
    void fetch_code_file_content(const CodeFileRef& file, Context& cx);
    void show_code_text(std::string_view text, Context& cx);
    void replace_code_editor_for(const std::string& path, Context& cx);
    void open_pending_code_path(Context& cx);

    gui::AnyElement render_header(gui::Window& window, Context& cx);
    gui::AnyElement render_overview(gui::Window& window, Context& cx);
    gui::AnyElement render_readme(gui::Window& window, Context& cx);
    gui::AnyElement render_pull_requests(gui::Window& window, Context& cx);
    gui::AnyElement render_issues(gui::Window& window, Context& cx);
    // Opens the pending issue target's sheet once its row is among the open issues, or
    // gives the target up once they are in without it.
    void settle_pending_issue_target(gui::Window& window, Context& cx);
    gui::AnyElement render_pull_request_filters(Context& cx);
    gui::AnyElement render_issue_filters(Context& cx);
    gui::AnyElement render_filter_token_section(bool pulls, RepoFilterTokenKind kind, Context& cx);
    gui::AnyElement render_code(gui::Window& window, Context& cx);
    gui::AnyElement render_code_sidebar(gui::Window& window, Context& cx);
    gui::AnyElement render_code_tree(Context& cx);
    std::optional<gui::AnyElement> render_code_header(Context& cx);
    gui::AnyElement render_code_content(gui::Window& window, Context& cx);
    void follow_tree_selection(gui::Window& window, Context& cx);
    gfm_markdown_viewer::MarkdownRenderOptions readme_markdown_options(Context& cx);

    gui::WeakEntity<GithubRepoPage> self_;
    gui::FocusHandle focus_handle_;
    api::ApiClient api_client_;
    std::vector<gui::Subscription> subscriptions_;
    // The path the code editor was built for (its language follows it).
    std::optional<std::string> code_editor_path_;
    gui::WindowId window_id_ = 0; // the page's window, for rows confirmed from the keyboard
};

} // namespace workspace::github_repo_page
