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
#include "editor/projection_state.h"
#include "editor/scroll.h"
#include "editor/word_diff.h"
#include "git/repo_file.h"
#include "git/store.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_events.h"
#include "gui/scroll_handle.h"
#include "gui/task.h"
#include "gui/text_system.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
};

class Editor final : public projection::ProjectionHost {
public:
    static constexpr std::chrono::milliseconds kPollInterval { 500 };
    static constexpr float kGutterWidth = 90;

    // Blocking: see `editor::load_file_for_editor`.
    static EditorFileLoad load_file_for_editor(std::string_view repo_root, std::string_view file_path)
    {
        return editor::load_file_for_editor(repo_root, file_path);
    }
    // An editor of `load`. When the file lies inside the repository it loads the file's
    // HEAD and index texts, diffs against them and polls the file and the index every
    // 500 ms; otherwise it edits the text without git state.
    static gui::Entity<Editor> new_with_loaded_file(
        std::string repo_root, std::string file_path, EditorFileLoad load, gui::App& app);
    // Loads on the calling thread, then as above.
    static gui::Entity<Editor> new_with_paths(std::string repo_root, std::string file_path, gui::App& app);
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
    // Replaces the whole text with `text` as read from disk and resets the view.
    void reload_from_disk(std::string_view text, gui::Context<Editor>& cx);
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
    void set_diffs(std::optional<projection::DiffSet> diffs) { projection_->set_diffs(std::move(diffs)); }
    void set_diff_view_mode(DiffViewMode mode) { projection_->set_diff_view_mode(mode); }
    DiffViewMode diff_view_mode() const { return projection_->diff_view_mode(); }
    void set_ignore_whitespace(bool ignore) { projection_->set_ignore_whitespace(ignore); }
    void expand_gap_up(projection::LineSpan hidden, uint64_t count);
    void expand_gap_down(projection::LineSpan hidden, uint64_t count);
    std::optional<DisplayLine> display_line(uint64_t row) const;
    // Display rows of the projection, or document lines without one.
    uint64_t display_row_count() const;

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

    // ---- merge conflicts ----
    // Rebuilds the conflict regions after a change of the text.
    void ensure_conflict_cache();
    SharedConflictRegions conflict_regions();
    // The conflict role of a row's document line.
    std::optional<ConflictLineKind> conflict_kind_for_row(const DisplayLine& row);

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
    void clear_review_state() override { }
    std::optional<uint64_t> take_pending_conflict_reveal() override;
    void reveal_conflict_start_line(uint64_t line) override;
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
    void apply_poll(std::optional<FileTime> file_time, std::optional<FileTime> index_time,
        std::optional<std::string> text, bool file_changed, bool index_changed, gui::Context<Editor>& cx);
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
    std::optional<EditResult> apply_edit(
        std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view text);
    void pause_blinking();
    // A press of the left button over the text of the primary pane.
    void click_at(const PositionMap& map, const gui::MouseDownEvent& event, gui::Context<Editor>& cx);
    // The unchanged run a fold's hidden lines belong to (expansions are kept per run).
    projection::LineSpan run_of_hidden(projection::LineSpan hidden) const;

    gui::App* app_ = nullptr;
    gui::WeakEntity<Editor> self_;
    gui::EntityId id_ = 0;

    // Document and file.
    std::shared_ptr<GuiHighlightExecutor> executor_;
    std::unique_ptr<Document> document_;
    std::string file_path_;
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
    gui::Task<void> reload_task_;

    // Diffs and projection.
    std::shared_ptr<projection::ProjectionState> projection_;
    std::shared_ptr<std::atomic<uint64_t>> diff_generation_ = std::make_shared<std::atomic<uint64_t>>(0);
    gui::Task<void> diff_task_;
    std::optional<uint64_t> pending_conflict_reveal_;
    std::shared_ptr<ConflictCache> conflict_cache_ = std::make_shared<ConflictCache>();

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
};

} // namespace editor
