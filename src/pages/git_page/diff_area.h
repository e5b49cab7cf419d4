#pragma once

// The Git page's diff area: the selected file of the repository shown as a split or
// inline diff in the editor, or as a Markdown, SVG, image or binary preview, with its
// header (change letter, name, Save, Preview, whitespace and Split/Inline switches,
// conflict navigation) and the stage/unstage/restore and accept buttons over the hovered
// change. The page embeds it with `gui::view(area)` and feeds it status entries; the area
// owns the file's editor and never drops one with unsaved edits without asking.
//
//   auto area = DiffArea::create(window, app, host);
//   area.update(app, [&](DiffArea& a, auto& cx) { a.open_file({ root, "src/main.cpp" }, window, cx); });
//   area.update(app, [&](DiffArea& a, auto& cx) { a.status_changed(entries, source, window, cx); });
//
// Everything runs on the UI thread; the file is read on the blocking pool and late
// results of an earlier open are dropped.

#include "editor/editor.h"
#include "gfm_markdown_viewer/render_options.h"
#include "git/status.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/theme.h"
#include "pages/git_page/status_snapshot.h"
#include "ui/search_file_palette.h"
#include "workspace/common/file_preview.h"
#include "workspace/telemetry/sentry_context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::git_page {

// What the page does for the diff area. The page implements it (usually a small object
// holding a weak handle to the page, since a pointer taken while the page entity is being
// built does not stay valid). The calls come after the area's update has ended, so the
// host may update the page even when the page was what updated the area.
class DiffAreaHost {
public:
    virtual ~DiffAreaHost() = default;
    // A breadcrumb of the page's git telemetry (category "git.action", the page's git
    // data merged into `data`).
    virtual void add_git_breadcrumb(std::string_view message, sentry_context::Data data) = 0;
    // The selected file or the diff view text ("split", "inline", "markdown_preview")
    // changed: the page refreshes its telemetry context.
    virtual void diff_context_changed() = 0;
    // The shown file changed (none: closed); the page selects its row in the changes
    // list.
    virtual void selected_file_changed(const std::optional<std::string>& path) = 0;
    // The area closed the file by itself (it left the status): the page takes the focus.
    virtual void file_closed_by_status() = 0;
};

struct OpenFileRequest {
    // The repository's root folder.
    std::string repo_root;
    // Relative to the root, as git names it: exact bytes, not always UTF-8.
    std::string path;
    // Scroll to the first merge conflict once the editor is there (after a merge stopped
    // on conflicts).
    bool reveal_first_conflict = false;
};

struct HistoryFileLoad;
struct HistoryFileRequest {
    std::string repo_root;
    std::string commit_id;
    std::string path; // relative to the root, exact bytes
};

// A file's content that is not shown as text: an image, or a binary file (no image).
struct GitBinaryPreview {
    std::shared_ptr<const RasterImage> image;
    bool operator==(const GitBinaryPreview&) const = default;
};

// The preview of `path` for its bytes: `raw_bytes` are present only when the file is not
// valid UTF-8. Looks at no more than the first 1024 bytes and decodes nothing.
std::optional<GitBinaryPreview> build_binary_preview(std::string_view path, std::optional<std::string> raw_bytes);

// How the user answered the unsaved-edits question.
enum class UnsavedChoice : uint8_t { Save, Discard, Cancel };

class DiffArea {
public:
    static gui::Entity<DiffArea> create(gui::Window& window, gui::App& app, std::shared_ptr<DiffAreaHost> host);

    gui::AnyElement render(gui::Window& window, gui::Context<DiffArea>& cx);

    // ---- the shown file ----
    // Shows `request.path`. The same file again reloads nothing (a conflict reveal still
    // happens). When the open editor has unsaved edits the user is asked first (save,
    // discard, cancel); cancel keeps the current file.
    void open_file(const OpenFileRequest& request, gui::Window& window, gui::Context<DiffArea>& cx);
    // Shows `request.path` as it was in `commit_id`, read-only, with the commit's diff
    // against its first parent (diff_area_history.cpp). Asks about unsaved edits as
    // `open_file` does; a file that cannot be loaded leaves the area as it was. A later
    // open of either kind wins over one still loading.
    void open_history_file(const HistoryFileRequest& request, gui::Window& window, gui::Context<DiffArea>& cx);
    // The commit of the shown history file; none for a working-tree file.
    [[nodiscard]] const std::optional<std::string>& history_commit() const { return history_commit_; }
    // Closes the shown file, asking first when it has unsaved edits; `then` runs once the
    // file is closed (not after cancel). Use before switching repository.
    void close_file(gui::Window& window, gui::Context<DiffArea>& cx, std::function<void(gui::App&)> then = {});
    // Closes at once, edits or not (the page's own teardown).
    void close_file_now(gui::Context<DiffArea>& cx);
    [[nodiscard]] std::optional<std::string> open_path() const { return selected_file_; }
    [[nodiscard]] const std::optional<std::string>& repo_root() const { return repo_root_; }
    [[nodiscard]] bool has_unsaved_edits(gui::App& app) const;
    [[nodiscard]] bool is_loading() const { return selected_file_ && !editor_; }
    [[nodiscard]] const std::optional<gui::Entity<editor::Editor>>& editor() const { return editor_; }
    [[nodiscard]] const std::optional<GitBinaryPreview>& binary_preview() const { return binary_preview_; }

    // A status snapshot was applied. The shown file stays while the status lists it
    // (after an explicit reload the view settings are applied again); a file the status no longer
    // lists is closed, unless it has unsaved edits: then it stays and the user is asked
    // once (save keeps it, discard closes it).
    void status_changed(std::vector<git::status::RepoStatusEntry> entries, SnapshotSource source, gui::Window& window,
        gui::Context<DiffArea>& cx);
    [[nodiscard]] const std::vector<git::status::RepoStatusEntry>& status_entries() const { return status_entries_; }
    // The base branch of a merge-base update in flight: shown while no file is open.
    void set_pending_merge_base_branch(std::optional<std::string> branch, gui::Context<DiffArea>& cx);

    // ---- view modes ----
    [[nodiscard]] bool split_diff_view() const { return split_diff_view_; }
    [[nodiscard]] bool ignore_whitespace() const { return ignore_whitespace_; }
    [[nodiscard]] bool markdown_preview() const { return markdown_preview_; }
    // "markdown_preview", "split" or "inline": the telemetry word for what is shown.
    [[nodiscard]] std::string diff_view_label() const;
    [[nodiscard]] bool split_disabled_for_path(std::string_view path) const;
    [[nodiscard]] bool effective_diff_view_for_path(std::string_view path) const;
    // Split/Inline (the header button and the page's toggle action); the choice is
    // stored in the application settings.
    void toggle_diff_view(gui::Context<DiffArea>& cx);
    void toggle_ignore_whitespace(gui::Context<DiffArea>& cx);
    void toggle_markdown_preview(gui::Context<DiffArea>& cx);
    void sync_diff_view(gui::App& app);

    // ---- find, conflicts, file search ----
    void find(gui::Window& window, gui::App& app);
    void close_find(gui::Window& window, gui::App& app);
    void navigate_conflict(bool forward, gui::App& app);
    void resolve_all_conflicts(editor::Editor::ConflictChoice choice, gui::App& app);
    // The rows of the file search palette: every status entry in status order (the label
    // is the path as text without line breaks, the path its exact bytes).
    [[nodiscard]] std::vector<ui::search_file_palette::SearchFileEntry> file_search_entries() const;
    // Focuses the open editor, else `fallback`.
    void focus_editor_or(const gui::FocusHandle& fallback, gui::Window& window, gui::App& app) const;
    // What picking a file in the file search palette does: opens it in `repo_root` (asking
    // about unsaved edits as every open does), then on the next frame focuses its editor,
    // else `page_focus`.
    static ui::search_file_palette::SearchFileOpenHandler file_search_open_handler(
        gui::WeakEntity<DiffArea> area, std::string repo_root, gui::FocusHandle page_focus);

    // ---- rendered previews ----
    // An image drawn off the UI thread: the SVG preview, and the picture of an image
    // preview (decoded once, with a pixel limit, not at every frame).
    struct RenderedPreview {
        enum class State : uint8_t { NotRendered, Rendered, Failed };
        State state = State::NotRendered;
        std::shared_ptr<const gui::Image> image;
        std::string error;
    };
    [[nodiscard]] const RenderedPreview& svg_preview() const { return svg_preview_; }
    [[nodiscard]] const RenderedPreview& image_preview() const { return image_preview_; }

private:
    DiffArea(gui::WindowId window_id, std::shared_ptr<DiffAreaHost> host)
        : window_id_(window_id)
        , host_(std::move(host))
    {
    }

    // Steps of an open once any unsaved edits are dealt with.
    void open_file_now(const OpenFileRequest& request, gui::Context<DiffArea>& cx);
    void open_history_file_now(const HistoryFileRequest& request, gui::Context<DiffArea>& cx);
    void apply_history_load(const HistoryFileRequest& request, HistoryFileLoad load, gui::Context<DiffArea>& cx);
    void show_editor(gui::Entity<editor::Editor> editor, gui::Context<DiffArea>& cx);
    void apply_load(uint64_t generation, std::string repo_root, std::string path, bool split,
        editor::EditorFileLoad load, gui::Context<DiffArea>& cx);
    void drop_file(gui::Context<DiffArea>& cx);
    void tell_host(gui::Context<DiffArea>& cx, std::function<void(DiffAreaHost&)> call);
    // The editor and previews of the shown file go; the selection stays.
    void clear_shown_content();
    // Asks save/discard/cancel about the open editor's edits; `answer` gets the choice
    // (after a save has finished, for Save).
    void ask_unsaved(
        gui::Window& window, gui::Context<DiffArea>& cx, std::function<void(UnsavedChoice, gui::App&)> answer);
    void answer_unsaved(UnsavedChoice choice, gui::Context<DiffArea>& cx);
    void update_svg_preview(gui::Context<DiffArea>& cx);
    void start_image_decode(gui::Context<DiffArea>& cx);
    [[nodiscard]] const git::status::RepoStatusEntry* entry_for(std::string_view path) const;
    [[nodiscard]] bool conflicted_working_tree_file() const;

    gui::AnyElement render_body(gui::Window& window, gui::Context<DiffArea>& cx);
    gui::AnyElement render_header(
        const gui::Entity<editor::Editor>& editor, gui::Window& window, gui::Context<DiffArea>& cx);
    // The header's steps, left to right.
    gui::AnyElement render_header_file(const editor::Editor& editor, const kit::Theme& theme) const;
    void add_conflict_controls(
        gui::Div& right, const gui::Entity<editor::Editor>& editor, gui::Context<DiffArea>& cx) const;
    void add_view_buttons(gui::Div& right, const gui::Entity<editor::Editor>& editor, gui::Context<DiffArea>& cx) const;
    std::optional<gui::AnyElement> render_change_block_actions(
        const gui::Entity<editor::Editor>& editor, gui::Context<DiffArea>& cx);
    gui::AnyElement render_editor_body(const gui::Entity<editor::Editor>& editor, gui::Context<DiffArea>& cx);

    gui::WindowId window_id_;
    std::shared_ptr<DiffAreaHost> host_;
    gui::WeakEntity<DiffArea> self_;

    std::optional<std::string> repo_root_;
    std::optional<std::string> selected_file_;
    // Set while the shown file is a history file: the status neither closes it nor lends
    // it a change letter.
    std::optional<std::string> history_commit_;
    std::optional<std::string> pending_conflict_reveal_;
    std::optional<std::string> pending_merge_base_branch_;
    uint64_t file_load_generation_ = 0;
    gui::Task<void> file_load_task_;
    std::optional<gui::Entity<editor::Editor>> editor_;
    std::vector<gui::Subscription> editor_subscriptions_;
    std::optional<GitBinaryPreview> binary_preview_;
    std::vector<git::status::RepoStatusEntry> status_entries_;
    // The file the status no longer lists whose edits the user was asked about, so a poll
    // asks once.
    std::optional<std::string> asked_about_missing_;
    bool asking_ = false;
    std::function<void(UnsavedChoice, gui::App&)> unsaved_answer_;
    // What a Save answer does once the editor has written the file.
    std::function<void(gui::Context<DiffArea>&)> after_save_;

    bool split_diff_view_ = false;
    bool ignore_whitespace_ = false;
    bool markdown_preview_ = false;
    RenderedPreview svg_preview_;
    RenderedPreview image_preview_;
    gui::Task<void> image_decode_task_;
    std::optional<std::string> svg_preview_source_;
    gui::Task<void> svg_render_task_;
    gfm_markdown_viewer::MarkdownRenderState markdown_state_;
};

} // namespace workspace::git_page
