#pragma once

// The issue details sheet: one issue of the repository page in a resizable sheet at the
// window's right edge — its header and description, its comments and a box to add one.
// One view per opened sheet; the sheet owns it, so closing the sheet drops the view and
// every answer still on its way.
//
// The load (also of another issue a link leads to) has one slot and a generation, so a
// late answer of an earlier load is dropped. A write (comment create, edit, delete,
// description save) runs without an owner, so neither a load nor closing the sheet drops
// it: it always clears its busy flag and reports; its result lands only while its issue is
// still shown, and a failure for an issue no longer shown (or after the sheet closed) comes
// as a notification. Only one write runs at a time. Code cards are fetched once per
// distinct link and loaded issue, each fetch in its own slot.
//
// UI thread only; backend calls run on the blocking pool and come back through a weak
// reference.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/measured_list.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/text_input.h"
#include "pages/github_repo_page/issue_sheet_rules.h"
#include "pages/github_shared/code_reference_previews.h"
#include "ui/command_palette_command.h"
#include "workspace/api/api_client.h"

namespace workspace::github_repo_page {

// ---- the view ----

class GithubIssueDetailsSheetView {
public:
    using Context = gui::Context<GithubIssueDetailsSheetView>;

    // An empty sheet on `client`; `create` makes one that loads.
    explicit GithubIssueDetailsSheetView(api::ApiClient client)
        : api(std::move(client))
    {
    }

    // A sheet for issue `number` of `owner`/`repo`, loading at once. `target_comment_id`
    // is the comment a GitHub link named, kept as state.
    static gui::Entity<GithubIssueDetailsSheetView> create(api::ApiClient api, std::string owner, std::string repo,
        std::uint64_t number, std::optional<std::uint64_t> target_comment_id, gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, Context& cx);

    // Shows issue `number` of `owner`/`repo` instead: forgets the shown issue, its errors,
    // editors and code cards, and loads. A write under way runs on and keeps its busy flag.
    void load_issue(std::string owner, std::string repo, std::uint64_t number, Context& cx);

    // The link callback of every body of the sheet: true when the sheet handled the link,
    // false to let the viewer open it.
    bool handle_gfm_link(const std::string& url, gui::Window& window, Context& cx);

    [[nodiscard]] std::set<std::uint64_t> editable_issue_comment_ids(gui::App& app) const;
    // A comment the backend answered: in place of its old version, else at the end.
    void upsert_issue_comment(api::GithubIssueDetailsComment comment);
    // Starts the fetch of every code link of the issue not yet fetched or fetching.
    void schedule_issue_code_reference_fetches(std::uint64_t generation, Context& cx);

    // A comment create, edit or delete or a description save is under way.
    [[nodiscard]] bool busy() const
    {
        return comment_mutation_in_flight || comment_edit_in_flight || description_save_in_flight;
    }

    // ---- editing (each does nothing while busy) ----
    void submit_issue_comment_create(gui::Window& window, Context& cx);
    void start_issue_comment_edit(std::uint64_t comment_id, gui::Window& window, Context& cx);
    void cancel_issue_comment_edit(Context& cx);
    void submit_issue_comment_edit(Context& cx);
    void confirm_issue_comment_delete(std::uint64_t comment_id, gui::Window& window, Context& cx);
    void submit_issue_comment_delete(std::uint64_t comment_id, Context& cx);
    void start_issue_description_edit(gui::Window& window, Context& cx);
    void cancel_issue_description_edit(Context& cx);
    void submit_issue_description_edit(Context& cx);

    // ---- drawing ----
    gui::AnyElement render_issue_comment_item(std::size_t index, gui::Window& window, Context& cx);
    gui::AnyElement render_issue_add_comment_section(gui::Window& window, Context& cx);

    // ---- state (UI thread) ----
    api::ApiClient api;
    std::string owner;
    std::string repo;
    std::uint64_t number = 0;
    std::optional<api::GithubIssueDetails> issue;
    bool loading = false;
    std::optional<std::string> load_error;
    std::uint64_t generation = 0;
    gui::Task<void> task; // the load
    gfm_markdown_viewer::MarkdownRenderState render_state;
    std::shared_ptr<gfm_markdown_viewer::SyntaxHighlightCache> highlight_cache;
    gui::FocusHandle focus_handle;
    gui::ListState content_list { 300 };
    std::optional<std::uint64_t> target_comment_id;
    std::uint8_t target_comment_reveal_attempts = 0;

    std::vector<CodeReference> description_references;
    std::unordered_map<std::uint64_t, std::vector<CodeReference>> comment_references;
    github_shared::FetchedCodeReferencePreviews code_reference_previews;
    std::map<std::string, gui::Task<void>, std::less<>> code_reference_fetches;

    std::optional<std::uint64_t> editing_comment_id;
    std::optional<std::string> comment_edit_initial_body;
    std::optional<std::string> description_edit_initial_body;
    std::optional<gui::Entity<kit::InputState>> comment_input;
    std::optional<gui::Entity<kit::InputState>> comment_edit_input;
    std::optional<gui::Entity<kit::InputState>> description_input;
    bool comment_mutation_in_flight = false;
    bool comment_edit_in_flight = false;
    bool description_editing = false;
    bool description_save_in_flight = false;
    std::optional<std::string> comment_action_error;
    std::optional<std::string> comment_edit_error;
    std::optional<std::string> description_edit_error;

    // The issue a write was started for.
    struct WriteTarget {
        std::string owner;
        std::string repo;
        std::uint64_t number = 0;
        bool operator==(const WriteTarget&) const = default;
    };
    [[nodiscard]] WriteTarget write_target() const { return { owner, repo, number }; }
    // The write's issue is the one loaded and shown.
    [[nodiscard]] bool shows(const WriteTarget& target) const;

private:
    // A failed write: under its form while its issue is shown, else as a notification.
    void report_write_failure(bool shown, const WriteTarget& target, std::optional<std::string>& field,
        std::string_view what, std::string text);
    void close_comment_editor();
    void close_description_editor();
    void apply_load(std::uint64_t load_generation, api::ApiResult<api::GithubIssueDetails> result, Context& cx);
    gfm_markdown_viewer::MarkdownRenderOptions body_markdown_options(
        std::uint64_t key, std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> previews, Context& cx);
    // The cards of one body, built again only after a fetch arrived.
    std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> body_previews(
        std::uint64_t key, const std::vector<CodeReference>& references);
    gui::AnyElement render_issue_header(gui::Window& window, Context& cx);
    gui::AnyElement render_description(gui::Window& window, Context& cx);
    gui::AnyElement render_description_editor(Context& cx);
    gui::AnyElement render_comment_editor(std::uint64_t comment_id, Context& cx);
    gui::AnyElement render_list_item(std::size_t index, gui::Window& window, Context& cx);

    gui::WindowId window_id_ = 0;
    std::uint64_t previews_revision_ = 0; // moves on with every arrived card
    struct CachedPreviews {
        std::uint64_t revision = 0;
        std::size_t reference_count = 0;
        std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> previews;
    };
    std::unordered_map<std::uint64_t, CachedPreviews> body_previews_;
};

} // namespace workspace::github_repo_page
