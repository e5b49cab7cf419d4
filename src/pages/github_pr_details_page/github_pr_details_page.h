#pragma once

// The pull-request page: one entity for the whole run, behind "/github/{owner}/{repo}/pull/
// {number}" (and ".../changes" for its Changes tab). Every pull request shown is loaded
// into it; other pages reach it only through `GithubPrDetailsPageHandle`, which the
// constructor installs.
//
// A load forgets the previous pull request and fetches its parts side by side (details,
// conversation comments, people and label options, reviews, review comments, commits,
// checks, merge readiness, changed files); each part is applied as it arrives and a part
// that fails leaves the others alone. A refresh fetches parts again in the same slots and
// keeps what is shown until the answers replace it. Everything runs on the UI thread;
// backend calls run on the blocking pool and come back through a weak reference, so the
// answers of a dropped task or a gone page are never applied.
//
// Parts that keep their own state behind a few calls: the conversation forms (the
// Overview's composer, comment edit and reply boxes, description editor), the code-link
// previews, the people panel (labels, reviewers, assignees), the merge panel (the Merge
// popover and the merge status), the review panel (the Review popover), the local clone
// panel and the Changes tab (its files, tree, viewer, searches and the review comments in
// its diff). The page keeps loading, routing and the Overview's timeline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "editor/editor.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/measured_list.h"
#include "gui/subscription.h"
#include "gui/virtual_list.h"
#include "gui/window.h"
#include "kit/dropdown_menu.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "kit/tree.h"
#include "pages/github_pr_details_page/changed_files.h"
#include "pages/github_pr_details_page/changes_tab.h"
#include "pages/github_pr_details_page/code_link_previews.h"
#include "pages/github_pr_details_page/conversation_forms.h"
#include "pages/github_pr_details_page/local_clone.h"
#include "pages/github_pr_details_page/local_clone_panel.h"
#include "pages/github_pr_details_page/merge_panel.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/overview_timeline.h"
#include "pages/github_pr_details_page/people_panel.h"
#include "pages/github_pr_details_page/pr_state.h"
#include "ui/command_palette_command.h"
#include "workspace/api/api_client.h"
#include "workspace/api/github_issue_details.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/telemetry/sentry_context.h"

namespace workspace::github_pr_details_page {

// Whether a reviews refresh shows the list as loading (a submitted review refreshes
// without it).
enum class MarkLoading : std::uint8_t { No, Yes };

// The trimmed text to send for an edit; none when it is empty or equals the trimmed body
// the edit started from.
[[nodiscard]] std::optional<std::string> next_overview_comment_body(std::string_view text, std::string_view base);

class GithubPrDetailsPage {
public:
    // The page of `window`; installs `GithubPrDetailsPageHandle` with a weak reference to
    // it. Starts no request.
    static gui::Entity<GithubPrDetailsPage> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_handle_; }

    // The signed-in user's GitHub login, as the account record names it; none when signed
    // out or when the account has no GitHub login (a display name is never taken for a
    // login: it could be someone else's).
    [[nodiscard]] static std::optional<std::string> current_github_login(gui::App& app);

    // ---- the pull request shown ----
    // What has loaded of it: its parts, their loading states and errors.
    [[nodiscard]] const PrRecord& record() const { return record_; }
    // A write's outcome changes what is shown only through these, each moving on the
    // revision that makes its rows again: the details (labels, people; nothing without
    // details), the conversation comments, the reviews and the review comments.
    template<typename Change> void change_details(Change&& change)
    {
        if (!record_.details)
            return;
        change(*record_.details);
        ++record_.people_revision;
    }
    template<typename Change> void change_issue_comments(Change&& change)
    {
        change(record_.issue_comments);
        ++record_.timeline_revision;
    }
    template<typename Change> void change_reviews(Change&& change)
    {
        change(record_.reviews);
        ++record_.timeline_revision;
    }
    template<typename Change> void change_review_comments(Change&& change)
    {
        change(record_.review_comments);
        ++record_.timeline_revision;
    }
    // The signed-in user's review request is answered (by a review or a review comment).
    void drop_own_review_request(gui::App& app);
    // The description as a saved edit left it; its code links are fetched.
    void apply_description(
        const api::GithubPullRequestDescriptionUpdate& update, gui::Context<GithubPrDetailsPage>& cx);

    // ---- loading and refreshing ----
    // Forgets the shown pull request and fetches every part of `owner`/`repo`#`number`;
    // opens the Changes tab when `target` asks for it or names a review comment.
    void load_pull_request(std::string owner, std::string repo, std::uint64_t number, const GithubPrOpenTarget& target,
        gui::Context<GithubPrDetailsPage>& cx);
    // The refresh key: details, readiness, commits and checks; on the Overview also the
    // conversation, reviews, review comments and suggestions; on the Changes tab the review
    // comments and the changed files (keeping the selected path). Nothing without a pull
    // request.
    void refresh_current_page(gui::Context<GithubPrDetailsPage>& cx);
    // Loads the shown pull request again from scratch, staying on the active tab.
    void reload_current_pull_request(gui::Context<GithubPrDetailsPage>& cx);
    void refresh_pull_request_details_for_current_context(gui::Context<GithubPrDetailsPage>& cx);
    void refresh_reviews_for_current_pull_request(MarkLoading mark, gui::Context<GithubPrDetailsPage>& cx);
    void refresh_review_comments_for_current_pull_request(gui::Context<GithubPrDetailsPage>& cx);
    void refresh_commits_for_current_pull_request(gui::Context<GithubPrDetailsPage>& cx);
    void refresh_checks_for_current_pull_request(gui::Context<GithubPrDetailsPage>& cx);
    void refresh_issue_comments_for_current_pull_request(gui::Context<GithubPrDetailsPage>& cx);
    void fetch_merge_readiness_for_context(
        const std::string& owner, const std::string& repo, std::uint64_t number, gui::Context<GithubPrDetailsPage>& cx);
    // The pull request shown (none before the first load).
    [[nodiscard]] const std::optional<CurrentPrContext>& current_pr() const { return current_pr_; }
    // Whether the part of the page in view is loading (the handle's answer).
    [[nodiscard]] bool is_refreshing() const;

    // ---- the Changes tab's files ----
    // Shows the own changes of `sha` (none: all changes); the same value again changes
    // nothing.
    void select_commit_filter(std::optional<std::string> sha, gui::Context<GithubPrDetailsPage>& cx);

    // ---- the frame ----
    // Shows tab `tab` (kOverviewTab or kChangesTab) and replaces the path with the tab's
    // own, adding no history entry.
    void set_active_tab(std::size_t tab, gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    [[nodiscard]] std::size_t active_tab() const { return active_tab_; }
    // The link callback of every Markdown body on the page: true when the page handled
    // the link, false for the viewer to open it (http, https and mailto only).
    bool handle_gfm_link(const std::string& url, gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);

    // ---- the Overview ----
    // Rebuilds the timeline when one of its lists changed since the last build, and gives
    // the list its rows (which keep their heights and the reader's place).
    void ensure_overview_timeline();
    // The page's palette actions: the clone's command and pull requests opened from a
    // GitHub URL (keeping the back target); none for the shell's.
    std::optional<ui::command_palette::CommandPaletteResult> handle_command_palette_action(
        const ui::command_palette::CommandPaletteAction& action, gui::Window& window,
        gui::Context<GithubPrDetailsPage>& cx);

    // ---- the header's actions ----
    // The signed-in user wrote the shown pull request (login compared ignoring ASCII case).
    [[nodiscard]] bool viewer_is_author(gui::App& app) const;
    void submit_update_branch(gui::Context<GithubPrDetailsPage>& cx);
    void submit_pull_request_status_action(bool to_draft, gui::Context<GithubPrDetailsPage>& cx);
    void apply_pull_request_status_action_success(bool draft, gui::Context<GithubPrDetailsPage>& cx);

    // ---- the parts ----
    // The Overview's comment composer, edit and reply boxes and description editor.
    [[nodiscard]] ConversationForms& conversation() { return conversation_; }
    [[nodiscard]] const ConversationForms& conversation() const { return conversation_; }
    // The code cards of links to lines of files.
    [[nodiscard]] CodeLinkPreviews& code_links() { return code_links_; }
    [[nodiscard]] const CodeLinkPreviews& code_links() const { return code_links_; }
    // The labels, reviewers and assignees.
    [[nodiscard]] PeoplePanel& people() { return people_; }
    [[nodiscard]] const PeoplePanel& people() const { return people_; }
    // The Merge popover.
    [[nodiscard]] MergePanel& merge() { return merge_; }
    [[nodiscard]] const MergePanel& merge() const { return merge_; }
    // The Review popover.
    [[nodiscard]] ReviewPanel& review() { return review_; }
    [[nodiscard]] const ReviewPanel& review() const { return review_; }
    // The Changes tab's diff editor, files tree, file viewer and searches.
    [[nodiscard]] ChangesTab& changes_tab() { return changes_tab_; }
    [[nodiscard]] const ChangesTab& changes_tab() const { return changes_tab_; }
    // The local clone: finding, switching and syncing it.
    [[nodiscard]] LocalClonePanel& clone_panel() { return clone_panel_; }
    [[nodiscard]] const LocalClonePanel& clone_panel() const { return clone_panel_; }
    // The window the page is drawn in.
    [[nodiscard]] gui::WindowId page_window() const { return page_window_; }
    // Where the parts' writes go.
    [[nodiscard]] const api::ApiClient& api_client() const { return api_client_; }
    // The shown pull request is open and not merged (false without details).
    [[nodiscard]] bool open_and_unmerged() const;
    // Where the back button leads (none: the pull-request list).
    [[nodiscard]] const GithubPrBackTarget& back_target() const { return back_target_; }
    // The handle's opening of a pull request sets it; a load keeps it.
    void set_back_target(GithubPrBackTarget back) { back_target_ = std::move(back); }
    // The Overview's timeline as last built, and its list (row heights, the reader's place).
    [[nodiscard]] const std::vector<GithubPrOverviewTimelineItem>& overview_timeline() const
    {
        return overview_timeline_;
    }
    [[nodiscard]] const gui::ListState& timeline_list() const { return timeline_list_state_; }
    // The review-comment writes under way (the diff editor's and the Overview's).
    [[nodiscard]] ReviewCommentWrites& review_comment_writes() { return review_comment_writes_; }
    [[nodiscard]] const ReviewCommentWrites& review_comment_writes() const { return review_comment_writes_; }
    // The text inputs the page keeps for every pull request (the content search).
    [[nodiscard]] const PageInputs& inputs() const { return inputs_; }

    // The options of the page's Markdown views (the diff's preview among them).
    gfm_markdown_viewer::MarkdownRenderOptions markdown_options(gui::Context<GithubPrDetailsPage>& cx);

    // ---- telemetry ----
    // What the page shows: owner, repo, number, selected_file, selected_commit_sha,
    // active_tab (only those that are set).
    [[nodiscard]] sentry_context::Data sentry_pr_data() const;
    // A breadcrumb in "github.pr" with `data` plus the page context (the caller's keys win).
    void add_pr_breadcrumb(std::string_view message, sentry_context::Data data = {}) const;
    // An unauthorized failure as an expected error, any other as an unexpected one, with
    // `error` = `message` and the page context.
    void record_pr_error(std::string_view operation, std::string_view message, sentry_context::Data data = {}) const;
    // A notification in the page's window.
    void push_page_notification(kit::Notification notification, gui::App& app) const;

private:
    GithubPrDetailsPage(gui::FocusHandle focus, gui::WindowId window, api::ApiClient client, PageInputs inputs,
        gui::Entity<kit::InputState> composer, MergeInputs merge_inputs, gui::Entity<kit::InputState> review_input,
        PeopleInputs people_inputs, gui::Entity<editor::Editor> diff_editor, gui::Entity<kit::TreeState> tree_state);

    enum class Fetch : std::uint8_t { Load, Refresh };
    void start_details(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void start_commits(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void start_checks(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void start_issue_comments(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void start_reviews(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void start_review_comments(Fetch fetch, gui::Context<GithubPrDetailsPage>& cx);
    void apply_details(
        Fetch fetch, api::ApiResult<api::GithubPullRequestDetails> result, gui::Context<GithubPrDetailsPage>& cx);
    void apply_commits(Fetch fetch, api::ApiResult<std::vector<api::GithubPullRequestCommit>> result,
        gui::Context<GithubPrDetailsPage>& cx);
    // The error text, breadcrumb and report of a failed part.
    void report_part_failure(Fetch fetch, std::string_view part, std::string_view key, const api::ApiCallError& error,
        ErrorText& error_field);
    void report_part_success(Fetch fetch, std::string_view part) const;
    void reset_for_load(const GithubPrOpenTarget& target, gui::Context<GithubPrDetailsPage>& cx);

    gui::AnyElement render_header(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_header_actions(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    void build_pr_actions_menu(kit::PopupMenu& menu);
    gui::AnyElement render_overview(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_details(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_overview_row(std::size_t index, gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_overview_summary(gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    std::optional<gui::AnyElement> render_review_request_banner(gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_timeline_header(gui::Context<GithubPrDetailsPage>& cx);
    static gui::AnyElement render_overview_skeleton(const kit::Theme& theme);
    gui::AnyElement render_overview_timeline_item(const GithubPrOverviewTimelineItem& entry, bool first, bool last,
        gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_overview_conversation_item(
        const GithubPrOverviewConversationItem& item, gui::Window& window, gui::Context<GithubPrDetailsPage>& cx);
    gui::AnyElement render_overview_reply(const GithubPrOverviewConversationItem& item,
        const GithubPrOverviewConversationReply& reply, std::uint64_t item_key, gui::Window& window,
        gui::Context<GithubPrDetailsPage>& cx);

    PrRecord record_;
    std::optional<CurrentPrContext> current_pr_;
    std::vector<gui::Subscription> subscriptions_;
    std::size_t active_tab_ = kOverviewTab;
    PageInputs inputs_;
    GithubPrBackTarget back_target_; // where the back button leads; kept by a load
    ReviewCommentWrites review_comment_writes_;
    std::vector<GithubPrOverviewTimelineItem> overview_timeline_;
    gui::ListState timeline_list_state_ { 300 };
    gfm_markdown_viewer::MarkdownRenderState markdown_state_;
    std::shared_ptr<gfm_markdown_viewer::SyntaxHighlightCache> highlight_cache_;
    std::optional<std::uint64_t> timeline_built_revision_;
    PrWrite status_action_write_; // the draft and ready-for-review switch
    PrWrite update_branch_write_;
    ConversationForms conversation_;
    CodeLinkPreviews code_links_;
    PeoplePanel people_;
    MergePanel merge_;
    ReviewPanel review_;
    LocalClonePanel clone_panel_;
    ChangesTab changes_tab_;
    gui::WeakEntity<GithubPrDetailsPage> self_;
    gui::FocusHandle focus_handle_;
    gui::WindowId page_window_;
    api::ApiClient api_client_;
};

} // namespace workspace::github_pr_details_page
