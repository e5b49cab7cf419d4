#pragma once

// The Changes tab: the changed files, the files tree beside the viewer, the file viewer
// (a selected file's versions or image fetched once per path, the diff in a read-only
// editor made for that path, the toggles), the local clone's unchanged files, the file
// search, the content search, and the review comments in the diff (their rows, writes and
// the links that reveal them). It keeps its state, the diff editor and the tree's state to
// itself and reaches the page through the page's public interface (the loaded pull
// request, the inputs, the client, the telemetry, the review-comment writes and the code
// links' previews). UI thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/window.h"
#include "kit/tree.h"
#include "pages/github_pr_details_page/changed_files.h"
#include "pages/github_pr_details_page/pr_state.h"
#include "pages/github_pr_details_page/pr_write.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

class ChangesTab {
public:
    ChangesTab(gui::Entity<editor::Editor> diff_editor, gui::Entity<kit::TreeState> tree_state)
        : diff_editor_(std::move(diff_editor))
        , tree_state_(std::move(tree_state))
    {
    }

    // The changed files, the selection, the viewer's records and the searches.
    [[nodiscard]] const ChangesState& state() const { return state_; }
    // The diff editor (the selected file) and the files tree.
    [[nodiscard]] const gui::Entity<editor::Editor>& diff_editor() const { return diff_editor_; }
    [[nodiscard]] const gui::Entity<kit::TreeState>& tree_state() const { return tree_state_; }

    // The tab: the files sidebar beside the viewer.
    gui::AnyElement render_changes_tab(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    // The file options popover: the clone's switch, its branch button, message and errors.
    gui::Div render_file_options(
        const GithubPrDetailsPage& page, gui::WeakEntity<GithubPrDetailsPage> weak, gui::App& app) const;
    // The file options popover opened or closed (its trigger, a click outside, Escape).
    void set_file_options_open(bool open, PrPageContext& cx);

    // ---- the changed files ----
    void fetch_pull_request_files_for_context(GithubPrDetailsPage& page, const std::string& owner,
        const std::string& repo, std::uint64_t number, PrPageContext& cx);
    // Empties the file list and the selection and fetches the files again.
    void reload_files_for_current_pull_request(GithubPrDetailsPage& page, PrPageContext& cx);
    void set_selected_file(GithubPrDetailsPage& page, std::shared_ptr<const GithubPrFileDiff> file, PrPageContext& cx);
    // Forgets the previous pull request's files, selection, viewer and searches (a load);
    // `review_comment_link` is the open target's comment, revealed once it can be.
    void reset_for_load(GithubPrDetailsPage& page, std::optional<std::uint64_t> review_comment_link, PrPageContext& cx);
    // Fetches the files again and selects the path selected now once they are in (a
    // refresh, a change of the commit filter).
    void reload_files_keeping_selection(GithubPrDetailsPage& page, PrPageContext& cx);
    // After a reload of the whole pull request: reselects `path` once the files are in,
    // unless the open target named a path of its own.
    void reselect_after_load(std::optional<std::string> path);
    // The application's diff settings: side by side or inline, and whether whitespace
    // changes are hidden (the next diff shown follows them).
    void use_diff_settings(bool split_view, bool hide_whitespace);

    // ---- the viewer ----
    // Where the selected file's two versions are read (the commit filter's commit, else
    // the whole pull request); none until the details are in.
    [[nodiscard]] std::optional<GithubPrDiffRefs> resolve_diff_refs(const GithubPrDetailsPage& page) const;
    // Fetches the selected file's versions or image when they are not in yet (only with
    // the Changes tab shown).
    void maybe_fetch_selected_file_contents(GithubPrDetailsPage& page, PrPageContext& cx);
    // Fetches both versions of a text file once (cached or in flight: nothing).
    void maybe_fetch_file_contents(
        GithubPrDetailsPage& page, const std::shared_ptr<const GithubPrFileDiff>& file, PrPageContext& cx);
    // Fetches an image's bytes once.
    void maybe_fetch_file_asset(
        GithubPrDetailsPage& page, const std::shared_ptr<const GithubPrFileDiff>& file, PrPageContext& cx);
    // Shows `contents` diffed in the diff editor.
    void apply_full_diff(
        GithubPrDetailsPage& page, const std::string& path, const GithubPrFileContents& contents, PrPageContext& cx);
    void toggle_diff_view(PrPageContext& cx);
    void toggle_hide_whitespace(GithubPrDetailsPage& page, PrPageContext& cx);
    void toggle_markdown_preview(PrPageContext& cx);
    // Whether the diff editor shows the two versions side by side now.
    [[nodiscard]] bool effective_split_view() const;
    // Puts the editor in the split or inline mode `effective_split_view` says.
    void sync_diff_view(PrPageContext& cx);
    // Renders the shown SVG's text for its preview, once per text.
    void update_svg_preview(PrPageContext& cx);
    // Brings the next (previous) review-comment thread of the shown file into view, wrapping
    // around; from no thread, the first (last). Nothing without threads.
    void jump_to_review_comment_thread(GithubPrDetailsPage& page, bool forward, PrPageContext& cx);

    // ---- the local clone's unchanged files ----
    // Shows the clone's unchanged files beside the changed ones (only with the clone at the
    // pull-request head), listing them once per clone.
    void set_show_local_project_files(GithubPrDetailsPage& page, bool show, PrPageContext& cx);
    [[nodiscard]] bool local_project_mode() const;
    // Shows an unchanged file read-only, as the clone's HEAD holds it.
    void set_selected_local_project_file(
        GithubPrDetailsPage& page, std::shared_ptr<const GithubPrLocalProjectFile> file, PrPageContext& cx);
    // Lists the files of the clone at `path` (a switch or sync of it ended).
    void load_local_project_files(const std::filesystem::path& path, PrPageContext& cx);

    // ---- the tree and the searches ----
    // The path selected in the tree (a changed or an unchanged file), if any.
    [[nodiscard]] std::optional<std::string> selected_tree_path() const;
    // The paths the content search looks at, in byte order, and those the tree shows.
    [[nodiscard]] std::vector<std::string> search_scope_paths() const;
    [[nodiscard]] std::vector<std::string> visible_tree_paths() const;
    [[nodiscard]] std::size_t visible_tree_path_count() const;
    // Rebuilds the tree from the visible paths, keeping the selection while it is shown.
    void sync_changes_tree_state(GithubPrDetailsPage& page, PrPageContext& cx);
    // Selects the changed file at `path`; any other path clears the selection.
    void select_visible_tree_path(GithubPrDetailsPage& page, const std::string& path, PrPageContext& cx);
    // The user chose `path` in the tree (a click or the keys) or in the file search: a
    // comment link still waiting to be revealed was the user's wish only until now, so it
    // is dropped and never takes the viewer back to its file.
    void choose_tree_path(GithubPrDetailsPage& page, const std::string& path, PrPageContext& cx);
    // Selects the selected file's row (fetching its contents if they are still missing).
    void sync_tree_selection(GithubPrDetailsPage& page, PrPageContext& cx);
    void select_file_from_palette(
        GithubPrDetailsPage& page, std::string_view path, gui::Window& window, PrPageContext& cx);
    // Opens the file search palette over the shown paths (Changes tab only).
    void show_file_search_action(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    // The content search input's text changed.
    void tree_search_input_changed(GithubPrDetailsPage& page, PrPageContext& cx);
    // Starts the content search afresh for the current query and scope.
    void refresh_tree_text_search(GithubPrDetailsPage& page, PrPageContext& cx);

    // ---- review comments in the diff ----
    // Writes asked for by the diff editor; a refusal (one commit shown, no details, no
    // file, the comment already being saved) reaches the editor's box after its update.
    void submit_review_comment_create(
        GithubPrDetailsPage& page, const editor::ReviewCommentCreateRequest& request, PrPageContext& cx);
    void submit_review_comment_edit(GithubPrDetailsPage& page, std::uint64_t id, std::string body, PrPageContext& cx);
    // Asks first, and only for the signed-in user's own comment.
    void confirm_review_comment_delete(
        GithubPrDetailsPage& page, std::uint64_t id, gui::Window& window, PrPageContext& cx);
    // Removes the comment at once; a refused delete puts it back at its place.
    void submit_review_comment_delete(GithubPrDetailsPage& page, std::uint64_t id, PrPageContext& cx);
    // Reveals the comment a link names once its file and the comments are loaded: true
    // while that can still happen, false for a comment of another pull request or one that
    // is not there once everything has loaded.
    bool handle_review_comment_link_target(
        GithubPrDetailsPage& page, std::uint64_t number, std::uint64_t comment_id, PrPageContext& cx);
    void resolve_pending_review_comment_link(GithubPrDetailsPage& page, PrPageContext& cx);
    // Hands the diff editor the selected file's comments, the editable ids, the code
    // previews and the handlers (none while one commit is shown).
    void sync_review_comments(GithubPrDetailsPage& page, PrPageContext& cx);
    // Whether `url` is a code link of the comments the diff showed at the last sync (its
    // preview landing changes what the editor shows).
    [[nodiscard]] bool shows_code_reference(std::string_view url) const { return reference_urls_.contains(url); }
    // Gives a new diff editor the comment handlers.
    void install_diff_editor_review_comment_handlers(GithubPrDetailsPage& page, PrPageContext& cx);
    // Fetches the files of the Overview's review-comment threads for their code cards.
    void prefetch_overview_root_review_comment_files(GithubPrDetailsPage& page, PrPageContext& cx);

private:
    void remove_diff_editor_review_comment_handlers(PrPageContext& cx);
    void refuse_review_comment_write(std::string_view text,
        std::function<void(editor::Editor&, std::optional<git::SharedText>)> finish, PrPageContext& cx);
    gui::AnyElement render_files_sidebar(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    gui::AnyElement render_files_tree_content(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    std::optional<gui::AnyElement> render_diff_header(gui::Window& window, PrPageContext& cx);
    gui::AnyElement render_viewer_content(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    void start_image_preview(PrPageContext& cx);
    void show_empty_diff(PrPageContext& cx);
    void replace_diff_editor_for(GithubPrDetailsPage& page, const std::string& path, PrPageContext& cx);
    void load_local_project_snapshot_into_diff_editor(
        const std::string& path, const std::string& text, PrPageContext& cx);

    gui::Entity<editor::Editor> diff_editor_; // replaced by a fresh one per file
    gui::Entity<kit::TreeState> tree_state_;
    ChangesState state_;
    std::set<std::string, std::less<>> reference_urls_; // the code links of the diff's comments at the last sync
};

} // namespace workspace::github_pr_details_page
