#pragma once

// `Editor`: the text view entity that every page embeds. It shows one text — a file of a
// local repository with its working-tree changes, or a read-only snapshot — as display
// rows of its diff (inline or split, unchanged runs folded), keeps the file, the index
// and HEAD in step (load, save, a 500 ms poll, re-diffing after every change), and
// renders itself: gutter and text elements per pane, gap buttons and notices.
//
// For pages:
//   auto load = Editor::load_file_for_editor(root, path);        // blocking (pool)
//   auto editor = Editor::new_with_loaded_file(root, path, std::move(load), app);
//   ... gui::view(editor) in the page's tree ...
//   editor.update(app, [](Editor& e, auto& cx) { e.save(cx); });
//   app.subscribe<EditorEvent>(editor, ...);                      // dirty, saved, ...
// Everything runs on the UI thread; background work (reads, writes, diffs, projection
// builds) reports back through weak handles, so a dropped editor drops late results.

#include "buffer/text_buffer.h"
#include "editor/buffer_git_state.h"
#include "editor/conflicts.h"
#include "editor/cursor_blink.h"
#include "editor/document.h"
#include "editor/file_io.h"
#include "editor/file_watch.h"
#include "editor/projection_state.h"
#include "editor/review_comments.h"
#include "editor/scroll.h"
#include "editor/word_diff.h"
#include "git/repo_file.h"
#include "git/store.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_events.h"
#include "gui/scroll_handle.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "gui/text_system.h"
#include "kit/text_input.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace gui {
class Window;
}
namespace kit {
struct Theme;
}

namespace editor {

class GuiHighlightExecutor;
struct PositionMap;

using git::SharedText;
using git::diff::RepoFile;
using git::store::GitStore;
using projection::DiffViewMode;
using projection::DisplayLine;
using projection::Projection;
using projection::Staging;

// What the editor tells the page that embeds it.
struct EditorEvent {
    // The text now has (or no longer has) unsaved edits.
    struct DirtyChanged {
        bool dirty = false;
    };
    // A save finished; the file and any pending index text are on disk.
    struct Saved { };
    // A save failed; the edits stay unsaved.
    struct SaveFailed {
        std::string message;
    };
    // The text was replaced by the file's contents on disk.
    struct Reloaded { };
    std::variant<DirtyChanged, Saved, SaveFailed, Reloaded> kind;
};

// A character range of the document, `start` ≤ `end`.
struct Selection {
    uint64_t start = 0;
    uint64_t end = 0;
    bool empty() const { return start == end; }
    bool operator==(const Selection&) const = default;
};

// A position in display rows: row, then column in characters of the row's text.
struct DisplayCursor {
    uint64_t row = 0;
    uint64_t column = 0;
    auto operator<=>(const DisplayCursor&) const = default;
};

struct DisplaySelection {
    DisplayCursor anchor;
    DisplayCursor head;
    bool operator==(const DisplaySelection&) const = default;
};

// The selection before and after one document transaction, for Undo and Redo.
struct SelectionHistoryEntry {
    Selection before;
    Selection after;
    uint64_t transaction_id = 0;
    bool operator==(const SelectionHistoryEntry&) const = default;
};

// A change group visible in the view, at its first visible row; the page places its
// stage, unstage and restore controls from these.
struct GroupOverlay {
    SharedText group_id;
    uint64_t row = 0;
    Staging staging = Staging::None;
    bool operator==(const GroupOverlay&) const = default;
};

// A folded run's button: the row it sits on and the hidden lines it reveals.
struct GapExpander {
    enum class Direction : uint8_t { Up, Down };
    uint64_t row = 0;
    projection::LineSpan hidden;
    Direction direction = Direction::Up;
    bool operator==(const GapExpander&) const = default;
};

// The expander buttons of a projection: a "down" button on the row above each folded
// run, an "up" button on the row below it, and one button each for runs hidden at the
// file's start and end.
std::vector<GapExpander> gap_expanders(const Projection& projection);

// What the elements measured; the editor's defaults until the first frame.
struct LayoutMetrics {
    float line_height = kDefaultRowHeight;
    float char_width = 7.8f;
    float ui_char_width = 7.8f;
    float viewport_height = 800;
    float viewport_width = 1200;
    // The widest row laid out so far; never shrinks until the text is replaced.
    float content_width = 800;
    float review_text_line_height = kDefaultRowHeight;
    // The visible width of the text area of the main pane and of a split diff's left pane
    // (0 until laid out): review cards are narrowed to them.
    float pane_width = 0;
    float left_pane_width = 0;
};

class Editor final : public projection::ProjectionHost {
public:
    static constexpr std::chrono::milliseconds kPollInterval { 500 };
    // Where the file and the index are watched, how long a change is let settle before
    // they are looked at, so that a file caught mid-write is read again once it is whole.
    static constexpr std::chrono::milliseconds kWatchSettle { 30 };
    static constexpr float kGutterWidth = 90;

    // Blocking: see `editor::load_file_for_editor`.
    static EditorFileLoad load_file_for_editor(
        std::string_view repo_root, std::string_view file_path, LinkHandling links = LinkHandling::AsStored)
    {
        return editor::load_file_for_editor(repo_root, file_path, links);
    }
    // What an editor made for a page does before a window first shows it.
    enum class UntilShown : uint8_t {
        Work, // reads its git state and polls from the start
        Wait, // reads its git state and polls from its first frame, and polls only while shown
    };
    // An editor of `load`. When the file lies inside the repository it loads the file's
    // HEAD and index texts, diffs against them and polls the file and the index every
    // 500 ms; otherwise it edits the text without git state. It reads, polls and saves
    // the file taking links as `load.links` says. An editor that waits costs nothing
    // until it shows: a page made at start-up and mostly hidden reads no git state (so
    // the git library does not start) before the first frame.
    static gui::Entity<Editor> new_with_loaded_file(std::string repo_root, std::string file_path, EditorFileLoad load,
        gui::App& app, UntilShown until_shown = UntilShown::Work);
    // Loads on the calling thread, then as above.
    static gui::Entity<Editor> new_with_paths(std::string repo_root, std::string file_path, gui::App& app,
        UntilShown until_shown = UntilShown::Work, LinkHandling links = LinkHandling::AsStored);
    // From now on the file is polled only while a window shows this editor: one kept by a
    // hidden page no longer wakes the program twice a second. Shown again, it polls at once.
    void poll_only_while_shown() { poll_only_while_shown_ = true; }
    // A read-only editor of a text that is not a working file.
    static gui::Entity<Editor> new_snapshot(std::string_view text, std::optional<std::string> language,
        std::optional<projection::DiffSet> diffs, gui::App& app);

    Editor(Editor&&) noexcept;
    Editor& operator=(Editor&&) = delete;
    ~Editor() override;

    gui::AnyElement render(gui::Window& window, gui::Context<Editor>& cx);

    // ---- file, git state, saving ----
    const std::string& file_path() const { return file_path_; }
    const std::optional<RepoFile>& repo_file() const { return repo_file_; }
    bool dirty() const { return dirty_; }
    bool read_only() const { return read_only_; }
    std::optional<ReadOnlyReason> read_only_reason() const { return read_only_reason_; }
    const BufferGitState& git_state() const { return git_state_; }
    std::optional<FileTime> file_mtime() const { return file_mtime_; }
    // The message shown above the text: why the file is read-only, that a save failed,
    // or that the file changed on disk while it had unsaved edits.
    std::optional<std::string> notice() const;
    // The file changed on disk while the text had unsaved edits; the edits were kept.
    bool disk_changed() const { return disk_change_pending_; }

    // Shows `text` (not a working file), optionally with diffs; read-only.
    void load_readonly_snapshot(
        std::string_view text, std::optional<projection::DiffSet> diffs, gui::Context<Editor>& cx);
    // Replaces the whole text with `text` as read from disk and resets the view; a link's
    // text is read-only.
    void reload_from_disk(std::string_view text, gui::Context<Editor>& cx, FileKind kind = FileKind::Regular);
    // Reads the file again and shows it, dropping unsaved edits (the "Reload" of the
    // changed-on-disk notice).
    void reload_discarding_edits(gui::Context<Editor>& cx);
    // Keeps the unsaved edits and dismisses the changed-on-disk notice.
    void keep_edits(gui::Context<Editor>& cx);
    void reload_git_bases();
    void refresh_git_state() { reload_git_bases(); }
    // Writes the text (and a pending index text) in the background; nothing while
    // read-only.
    void save(gui::Context<Editor>& cx);
    // Re-diffs after a delay that grows with the file (or reloads stale bases first).
    void schedule_diff_recompute() override;

    // ---- document and diffs ----
    Document& document() { return *document_; }
    const Document& document() const { return *document_; }
    const buffer::TextBuffer& text() const override { return document_->buffer(); }
    projection::ProjectionState& projection_state() { return *projection_; }
    const projection::ProjectionState& projection_state() const { return *projection_; }
    const std::shared_ptr<const Projection>& projection() const { return projection_->projection(); }
    bool has_diffs() const { return projection_->diffs() != nullptr; }
    // New diffs (or none) also drop the parsed comment bodies and code-reference previews.
    void set_diffs(std::optional<projection::DiffSet> diffs)
    {
        clear_review_state();
        projection_->set_diffs(std::move(diffs));
    }
    void set_diff_view_mode(DiffViewMode mode) { projection_->set_diff_view_mode(mode); }
    DiffViewMode diff_view_mode() const { return projection_->diff_view_mode(); }
    void set_ignore_whitespace(bool ignore) { projection_->set_ignore_whitespace(ignore); }
    void expand_gap_up(projection::LineSpan hidden, uint64_t count);
    void expand_gap_down(projection::LineSpan hidden, uint64_t count);
    std::optional<DisplayLine> display_line(uint64_t row) const;
    // Display rows of the projection, or document lines without one.
    uint64_t display_row_count() const;
    // The display row showing a document line; none for a folded line.
    std::optional<uint64_t> display_row_for_line(uint64_t line) const;

    // ---- text input ----
    // The one edit primitive: replaces the UTF-16 `range` (the marked text, else the
    // selection, when absent) with `text` as one undoable transaction, puts the caret
    // after it and re-diffs. Nothing in a read-only editor, nor at a collapsed caret on a
    // removed row.
    void replace_text_in_range(
        std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view text, gui::Context<Editor>& cx);
    // As above, leaving the new text marked as an input-method composition with
    // `selected` (UTF-16, inside the new text) selected; records no history entry.
    void replace_and_mark_text_in_range(std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view text,
        std::optional<std::pair<uint64_t, uint64_t>> selected, gui::Context<Editor>& cx);
    void unmark_text() { marked_range_.reset(); }
    const std::optional<Selection>& marked_range() const { return marked_range_; }
    uint64_t offset_to_utf16(uint64_t offset) const;
    uint64_t offset_from_utf16(uint64_t utf16) const;
    static uint64_t utf16_offset_to_char_offset_in_text(std::string_view text, uint64_t utf16);
    const std::deque<SelectionHistoryEntry>& selection_undo_history() const { return undo_history_; }
    const std::deque<SelectionHistoryEntry>& selection_redo_history() const { return redo_history_; }
    // Edits touching lines [first, last] take the staged change groups there out of the
    // cached index text.
    void maybe_optimistic_unstage_for_edit(uint64_t first_line, uint64_t last_line);

    // ---- selection in display rows (they answer whether they handled the request; when
    // not, the caller falls back to moving on document offsets) ----
    void set_display_selection_with_anchor(
        uint64_t anchor_row, uint64_t anchor_column, uint64_t head_row, uint64_t head_column);
    bool select_all_display_lines();
    bool collapse_removed_selection(bool to_start);
    bool move_display_cursor_vertical(int delta);
    bool select_display_cursor_vertical(int delta);
    bool move_display_cursor_horizontal(int delta);
    bool select_display_cursor_horizontal(int delta);
    bool move_display_cursor_line_boundary(bool to_start);
    bool select_display_cursor_line_boundary(bool to_start);
    bool move_display_cursor_word_horizontal(int delta);
    bool select_display_cursor_word_horizontal(int delta);
    bool move_display_cursor_prev_display_line_end();
    bool select_display_cursor_prev_display_line_end();
    bool move_display_cursor_prev_removed_line_end_from_boundary();
    bool select_display_cursor_prev_removed_line_end_from_boundary();
    bool select_display_cursor_to_display_boundary(bool to_top);
    // Word stops inside one row's text, in characters.
    static uint64_t next_word_boundary_in_line(std::string_view text, uint64_t column);
    static uint64_t previous_word_boundary_in_line(std::string_view text, uint64_t column);
    // The selected text: a display selection's rows (removed rows included) joined by
    // "\n", else the document selection; none when nothing is selected.
    std::optional<std::string> selected_text_for_copy() const;
    std::optional<uint64_t> goal_column() const { return goal_column_; }
    void set_goal_column(std::optional<uint64_t> column) { goal_column_ = column; }
    bool mouse_selecting() const { return mouse_selecting_; }

    // ---- steps the editor actions share ----
    // The moving end of the document selection.
    uint64_t head_offset() const { return selection_reversed_ ? selection_.start : selection_.end; }
    // A caret at `offset` (clamped); the display selection goes unless the mouse is
    // selecting; the blink pauses.
    void collapse_to(uint64_t offset);
    // Moves the head to `offset` (clamped), the anchor staying.
    void set_head(uint64_t offset);
    // Undo and redo of the newest change, with the selection before (after) it.
    void undo();
    void redo();

    // ---- mouse ----
    void mouse_left_down(const gui::MouseDownEvent& event, const PositionMap& map, gui::Context<Editor>& cx);
    void mouse_dragged(const gui::MouseMoveEvent& event, const PositionMap& map, gui::Context<Editor>& cx);
    // Also ends a comment-range drag from the gutter's "+" (opening its box).
    void mouse_left_up(gui::Window& window, gui::Context<Editor>& cx);
    void mouse_moved(const gui::MouseMoveEvent& event, const PositionMap& map, gui::Context<Editor>& cx);
    std::optional<uint64_t> hovered_conflict_line() const { return hovered_conflict_line_; }

    // ---- find ----
    struct FindMatch {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t display_row = 0;
        uint64_t start_column = 0;
        uint64_t end_column = 0;
        bool operator==(const FindMatch&) const = default;
    };
    void open_find_panel(gui::Window& window, gui::Context<Editor>& cx);
    void close_find_panel(gui::Window& window, gui::Context<Editor>& cx);
    bool find_panel_open() const { return find_panel_open_; }
    const std::string& find_query() const { return find_query_; }
    const std::vector<FindMatch>& find_matches() const { return find_matches_; }
    std::optional<size_t> current_find_match() const { return current_find_match_; }
    // Every occurrence of `query` in the lines the view shows (exact, not overlapping).
    std::vector<FindMatch> collect_find_matches(std::string_view query) const;
    void refresh_find_matches(bool animate);
    void select_find_match(size_t index, bool animate);
    // The next (or, with `backwards`, the previous) match, wrapping.
    void step_find_match(bool backwards);
    const std::optional<gui::Entity<kit::InputState>>& find_input() const { return find_input_; }

    // ---- change-group jobs ----
    enum class GitJobAction : uint8_t { Stage = 0, Unstage = 1, Restore = 2 };
    struct GitJob {
        SharedText group_signature;
        SharedText group_id;
        bool unstaged = false;
        GitJobAction action = GitJobAction::Stage;
    };
    // Queues a stage, unstage or restore of the change group `group_id` and starts it when
    // no job runs; jobs run one at a time, each against the projection of its start.
    void enqueue_group_action(const SharedText& group_id, GitJobAction action);
    void maybe_start_next_git_job();
    bool git_job_running() const { return git_job_running_; }
    size_t queued_git_jobs() const { return git_jobs_.size(); }

    // ---- merge conflicts ----
    // Rebuilds the conflict regions after a change of the text.
    void ensure_conflict_cache();
    SharedConflictRegions conflict_regions();
    // The conflict role of a row's document line.
    std::optional<ConflictLineKind> conflict_kind_for_row(const DisplayLine& row);
    enum class ConflictChoice : uint8_t { Current = 0, Incoming = 1, Both = 2 };
    struct ConflictNavigationState {
        size_t index = 0;
        size_t count = 0;
        uint64_t start_line = 0;
        bool operator==(const ConflictNavigationState&) const = default;
    };
    bool has_unresolved_conflict_markers();
    std::optional<ConflictNavigationState> conflict_navigation_state();
    void navigate_conflict(bool forward);
    void reveal_first_conflict();
    std::optional<uint64_t> conflict_start_line_for_display_line(uint64_t row);
    // Keeps the current side, the incoming side or both of the region starting at
    // `start_line`, as one undoable edit; nothing while read-only.
    void resolve_conflict_region(uint64_t start_line, ConflictChoice choice);
    void resolve_all_conflicts(ConflictChoice choice);

    // ---- review comments ----
    // The page's side: it sets the pull-request number, the editable ids, the comments and
    // the code-reference previews, and installs the handlers. A handler must not update the
    // editor synchronously; the page reports each outcome later through a finish operation.
    const ReviewCommentsState& review_comments() const { return review_; }
    void set_review_comments(std::vector<ReviewComment> comments);
    void set_review_comment_pr_number(std::optional<uint64_t> number);
    void set_editable_review_comment_ids(const std::vector<uint64_t>& ids);
    void set_review_comment_create_handler(ReviewCommentCreateHandler handler);
    void set_review_comment_edit_handler(ReviewCommentEditHandler handler);
    void set_review_comment_delete_handler(ReviewCommentDeleteHandler handler);
    void set_review_comment_link_handler(ReviewCommentLinkHandler handler);
    void set_review_comment_code_reference_previews(ReviewCommentCodeReferencePreviews previews);
    void set_review_comment_asset_url_resolver(std::optional<gfm_markdown_viewer::AssetUrlResolver> resolver);
    // Collapses an expanded thread, expands a collapsed one.
    void toggle_review_comment_thread(uint64_t root);
    // Scrolls the comment's thread into view (animated); false when no row shows it.
    bool scroll_to_review_comment(uint64_t id, float line_height);
    // As above, and when the thread's line is folded into an unchanged run, opens the fold
    // around it and scrolls once the new rows are in (so too while a build is under way).
    // False when no row shows the thread and no fold hides its line.
    bool reveal_review_comment(uint64_t id, float line_height);
    std::vector<ReviewCommentBodySegment> review_comment_body_segments(uint64_t id, std::string_view body) const;
    // The comment's parsed body, parsed again only when the body changed.
    ReviewCommentMarkdownCacheEntry& ensure_review_comment_markdown_cache_entry(uint64_t id, std::string_view body);

    // Edit, reply and delete. Refused (doing nothing) while another request is in flight.
    void start_review_comment_edit(uint64_t id, SharedText body, gui::Window& window);
    void save_review_comment_edit(uint64_t id, gui::Window& window);
    void cancel_review_comment_edit();
    void on_review_comment_edit_input_escape() { cancel_review_comment_edit(); }
    void clear_review_comment_edit_state();
    // Only from the last comment of a thread.
    void start_review_comment_reply(uint64_t id, gui::Window& window);
    void save_review_comment_reply(gui::Window& window);
    void cancel_review_comment_reply();
    void on_review_comment_reply_input_escape() { cancel_review_comment_reply(); }
    void request_review_comment_delete(uint64_t id, gui::Window& window);
    void start_review_comment_delete_submission(uint64_t id);
    void finish_review_comment_delete_submission(uint64_t id);
    // `error` absent: the request succeeded (after the page handed over the new list).
    void finish_review_comment_edit_submission(uint64_t id, std::optional<SharedText> error);
    // Ends a pending reply, else a pending new comment.
    void finish_review_comment_create_submission(std::optional<SharedText> error);

    // A new comment on a range of rows, dragged from the gutter's "+".
    void update_review_comment_create_drag_from_display_line(bool over_rows, uint64_t row);
    void start_review_comment_create_drag(uint64_t row);
    void finish_review_comment_create_drag(gui::Window& window);
    void save_review_comment_create(gui::Window& window);
    void cancel_review_comment_create();
    void on_review_comment_create_input_escape() { cancel_review_comment_create(); }

    // Per pane: the thread cards over the review rows, and the new comment's range tint
    // and box; none when there is nothing to draw.
    std::optional<gui::AnyElement> render_review_comments_overlay(
        PaneSide pane, gui::Window& window, gui::App& app, float lh);
    std::optional<gui::AnyElement> render_review_comment_create_overlay(PaneSide pane, float lh, gui::App& app);
    // A link clicked in a comment body: one to a comment of this pull request scrolls to
    // it; anything else goes to the page's link handler. Whether it was handled.
    static bool open_review_comment_link(
        const gui::WeakEntity<Editor>& weak, const std::string& url, float lh, gui::Window& window, gui::App& app);

    // ---- view ----
    const gui::FocusHandle& focus_handle() const { return focus_handle_; }
    const gui::ScrollHandle& scroll_handle() const { return scroll_handle_; }
    float scroll_top() const { return scroll_top_; }
    void set_scroll_top(float rows);
    const LayoutMetrics& metrics() const { return metrics_; }
    RowRange visible_rows() const;
    const gui::Entity<CursorBlink>& cursor_blink() const { return cursor_blink_; }
    const Selection& selection() const { return selection_; }
    bool selection_reversed() const { return selection_reversed_; }
    const std::optional<DisplaySelection>& display_selection() const { return display_selection_; }
    const std::vector<GroupOverlay>& group_overlays() const { return group_overlays_; }
    const std::optional<SharedText>& hovered_group_id() const { return hovered_group_id_; }
    bool dark() const { return dark_; }

    // Sets the document selection (clamped, ordered) and drops a display selection.
    void set_selection(Selection selection, gui::Context<Editor>& cx);
    // Collapses the selection to offset 0.
    void reset_selection(gui::Context<Editor>& cx);
    // Forgets what belonged to the old text after the whole text was replaced.
    void reset_after_replace();
    // Scrolls so that the caret shows.
    void ensure_cursor_visible_with_policy(CaretPolicy policy);
    // One wheel event over a pane.
    void handle_scroll_wheel(const gui::ScrollWheelEvent& event, gui::Context<Editor>& cx);

    // ---- projection host ----
    projection::ViewMetrics view_metrics() const override;
    float scroll_top_rows() const override { return scroll_top_; }
    void set_scroll_top_rows(float rows) override { scroll_top_ = rows; }
    void clear_row_cache() override { row_cache_.clear(); }
    projection::ReviewBuildInput review_build_input(float line_height) override;
    void clear_review_state() override;
    std::optional<uint64_t> take_pending_conflict_reveal() override;
    void reveal_conflict_start_line(uint64_t line) override;
    void reveal_pending_review_comment() override;
    void notify() override;

private:
    friend class EditorElement;
    friend class GutterElement;
    struct Private { };

public:
    Editor(Private, gui::App& app);

private:
    void attach(gui::Context<Editor>& cx);
    gui::AnyElement render_notice(const std::string& message, const kit::Theme& theme, const gui::Entity<Editor>& self);
    void start_polling();
    void poll_tick();
    void apply_poll(std::optional<FileTime> file_time, std::optional<FileTime> index_time, std::optional<FileText> text,
        bool file_changed, bool index_changed, gui::Context<Editor>& cx);
    void set_dirty(bool dirty);
    void emit(EditorEvent event);
    // The caret's display row and column.
    std::optional<DisplayCursor> caret_display_position() const;
    void invalidate_line_cache_from(uint64_t line);
    // Steps shared by both replacements; none when the edit is refused.
    struct EditResult {
        uint64_t start = 0;
        uint64_t start_line = 0;
        uint64_t end_line = 0;
        uint64_t transaction_id = 0;
        Selection before;
    };
    void ensure_find_input(gui::Window& window);
    void start_git_job(
        GitJob job, const projection::ChangeGroup& group, std::optional<std::string> index_text, bool restore_file);
    // Restores a group inside unsaved edits: one undoable edit of the text.
    bool restore_in_buffer(const projection::ChangeGroup& group);
    // Replaces the characters [start, end) as one undoable edit.
    void replace_chars(uint64_t start, uint64_t end, std::string_view text);
    void replace_text(std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view text);
    // Rebuilds the projection when there are diffs (review rows follow the boxes), else
    // repaints.
    void rebuild_or_notify();
    void animate_scroll_to(float target);
    float estimated_review_comment_height(const ReviewComment& comment, float body_line_height);
    // Characters per line of comment bodies in the narrower of the panes shown.
    uint32_t review_wrap_columns() const;
    gui::AnyElement render_review_thread_card(const ReviewComment& first,
        const std::vector<const ReviewComment*>& messages, uint64_t root, bool collapsed, gui::Window& window,
        gui::App& app, float lh);
    gui::AnyElement render_review_comment_body(
        const ReviewComment& message, gui::Window& window, gui::App& app, float lh);
    gui::AnyElement render_review_reply_box(gui::Window& window, gui::App& app);
    std::optional<gui::AnyElement> render_review_comment_plus(PaneSide pane, RowRange rows, float lh);
    // The region holding the caret, else the next one, else the last; its index.
    std::optional<size_t> current_conflict_index(const std::vector<ConflictRegion>& regions) const;
    void scroll_to_find_match(uint64_t generation, float from, float target, gui::TimePoint started);
    gui::AnyElement render_find_panel(const kit::Theme& theme, const gui::Entity<Editor>& self);
    // After an edit the matches are searched again, without moving the selection.
    void refresh_find_after_edit();
    std::optional<EditResult> apply_edit(
        std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view text);
    void pause_blinking();
    // Display-selection steps shared by the operations above.
    std::optional<DisplayCursor> head_position() const;
    std::optional<DisplayCursor> anchor_position() const;
    void place_display_caret(DisplayCursor at);
    void extend_display_selection(DisplayCursor anchor, DisplayCursor head);
    std::optional<uint64_t> previous_non_gap_row(uint64_t row) const;
    std::optional<uint64_t> next_non_gap_row(uint64_t row) const;
    bool is_removed_row(uint64_t row) const;
    // Whether a step moves the caret or extends the selection to where it lands.
    enum class Step { Move, Extend };
    // Which row of a step to the previous row's end must be a removed row.
    enum class RemovedRow { Current, Previous };
    bool vertical_step(int delta, Step step);
    bool horizontal_step(int delta, Step step);
    bool word_step(int delta, Step step);
    bool prev_line_end(Step step, RemovedRow removed);
    // The unchanged run a fold's hidden lines belong to (expansions are kept per run).
    projection::LineSpan run_of_hidden(projection::LineSpan hidden) const;
    // Opens the fold hiding the line of the comment's thread and leaves the comment to be
    // scrolled to when the rows are rebuilt; false when no fold hides that line.
    bool unfold_review_comment(uint64_t id, float line_height);

    gui::App* app_ = nullptr;
    gui::WeakEntity<Editor> self_;
    gui::EntityId id_ = 0;

    // Document and file.
    std::shared_ptr<GuiHighlightExecutor> executor_;
    std::unique_ptr<Document> document_;
    std::string file_path_;
    LinkHandling links_ = LinkHandling::AsStored;
    std::optional<RepoFile> repo_file_;
    std::optional<GitStore> git_store_;
    BufferGitState git_state_;
    std::optional<FileTime> file_mtime_;
    std::optional<FileTime> index_mtime_;
    bool read_only_ = false;
    std::optional<ReadOnlyReason> read_only_reason_;
    std::string read_error_;
    bool dirty_ = false;
    // Counts every change of the text, so a save knows whether edits came in meanwhile.
    uint64_t edit_version_ = 0;
    std::optional<std::string> save_error_;
    bool disk_change_pending_ = false;
    gui::Task<void> bases_task_;
    gui::Task<void> save_task_;
    gui::Task<void> poll_task_;
    // Set while the kernel tells of changes to the file and the index: the poll then
    // runs when one came instead of every interval.
    std::unique_ptr<FileWatch> file_watch_;
    bool file_watch_tried_ = false;
    bool poll_only_while_shown_ = false;
    bool poll_paused_ = false;
    bool bases_paused_ = false; // `render` loads them
    gui::Task<void> reload_task_;

    // Diffs and projection.
    std::shared_ptr<projection::ProjectionState> projection_;
    std::shared_ptr<std::atomic<uint64_t>> diff_generation_ = std::make_shared<std::atomic<uint64_t>>(0);
    gui::Task<void> diff_task_;
    std::optional<uint64_t> pending_conflict_reveal_;
    // A review comment to scroll to once the rows being built are in.
    struct PendingReviewReveal {
        uint64_t id = 0;
        float line_height = 0;
        bool unfolded = false; // its fold was opened already: scroll or give up
    };
    std::optional<PendingReviewReveal> pending_review_reveal_;
    std::shared_ptr<ConflictCache> conflict_cache_ = std::make_shared<ConflictCache>();
    std::deque<GitJob> git_jobs_;
    bool git_job_running_ = false;
    bool git_job_waiting_for_bases_ = false;
    gui::Task<void> git_job_task_;
    std::unordered_set<std::string> optimistic_unstaged_groups_;
    // Why the last change-group job did nothing, shown until the next job or edit.
    std::optional<std::string> job_error_;

    // Selection.
    Selection selection_;
    bool selection_reversed_ = false;
    std::optional<DisplaySelection> display_selection_;
    std::optional<uint64_t> goal_column_;
    std::deque<SelectionHistoryEntry> undo_history_;
    std::deque<SelectionHistoryEntry> redo_history_;
    std::optional<Selection> marked_range_;

    // Focus, scrolling, caret.
    gui::FocusHandle focus_handle_;
    gui::ScrollHandle scroll_handle_;
    float scroll_top_ = 0;
    float horizontal_scroll_ = 0;
    gui::Entity<CursorBlink> cursor_blink_;
    std::optional<gui::TimePoint> last_wheel_time_;
    WheelAxis wheel_axis_ = WheelAxis::None;

    // Mouse.
    bool mouse_selecting_ = false;
    std::optional<gui::Point> last_mouse_position_;
    std::optional<SharedText> hovered_group_id_;
    std::optional<uint64_t> hovered_conflict_line_;

    // Layout metrics and element caches.
    LayoutMetrics metrics_;
    std::unordered_map<uint64_t, gui::ShapedLine> line_cache_;
    std::unordered_map<uint64_t, gui::ShapedLine> row_cache_;
    uint64_t seen_highlight_revision_ = 0;
    bool dark_ = true;
    std::vector<GroupOverlay> group_overlays_;

    // Find.
    bool find_panel_open_ = false;
    std::string find_query_;
    std::vector<FindMatch> find_matches_;
    std::optional<size_t> current_find_match_;
    std::optional<gui::Entity<kit::InputState>> find_input_;
    std::vector<gui::Subscription> find_input_subscriptions_;
    uint64_t find_scroll_generation_ = 0;
    gui::Task<void> find_scroll_task_;

    // Review comments.
    ReviewCommentsState review_;
};

} // namespace editor
