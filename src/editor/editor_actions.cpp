/*
 * Turns keyboard actions into caret moves, selection changes and text edits on an Editor. bind
 * registers a listener for each action on the root element, and a listener reaches the handler
 * through a weak handle to the editor. Movement handlers end in collapse_to, which leaves an empty
 * selection, or set_head, which keeps the anchor and moves the other end. Deleting handlers first
 * stretch an empty selection over the text to remove and then replace the selection with an empty
 * string. Vertical moves share a goal column kept in the editor, so most other handlers clear it
 * before they act. Undo and redo move entries between two selection histories in step with the
 * document's own history.
 */
#include "editor/editor_actions.h"

#include "editor/boundaries.h"
#include "gui/clipboard.h"
#include "gui/window.h"

#include <algorithm>

namespace editor {

// ---- shared steps ----

void Editor::collapse_to(uint64_t offset)
{
    // Clamping lets callers pass an offset computed before the text shrank; the caret then lands
    // at the end of the text.
    offset = std::min(offset, text().len());
    selection_ = { offset, offset };
    selection_reversed_ = false;
    // During a mouse selection the display selection is still in use, so only moves made outside
    // one discard it.
    if (!mouse_selecting_)
        display_selection_.reset();
    pause_blinking();
    notify();
}

// Moves the head while the anchor stays put, swapping the stored ends when the head crosses the
// anchor. With selection 5 to 9 and the head at 9, set_head(2) stores 2 to 5 as reversed;
// set_head(7) then takes 5 as the anchor again and stores 5 to 7. An offset equal to the anchor
// gives an empty selection that is not reversed.
void Editor::set_head(uint64_t offset)
{
    offset = std::min(offset, text().len());
    if (!mouse_selecting_)
        display_selection_.reset();
    // selection_ keeps start <= end, so the flag alone tells which end is the anchor. It has to be
    // read before the next line overwrites it.
    uint64_t anchor = selection_reversed_ ? selection_.end : selection_.start;
    selection_reversed_ = offset < anchor;
    selection_ = selection_reversed_ ? Selection { offset, anchor } : Selection { anchor, offset };
    notify();
}

// Reverts the last document edit and restores the selection recorded before it. With an empty
// history nothing changes and no notification is sent.
void Editor::undo()
{
    if (undo_history_.empty())
        return;
    SelectionHistoryEntry entry = undo_history_.back();
    undo_history_.pop_back();
    // The entry goes back when the document refuses, so this history keeps the same depth as
    // before the call and later undos still pair each edit with its own selection.
    if (!document_->undo()) {
        undo_history_.push_back(entry);
        return;
    }
    selection_ = entry.before;
    selection_reversed_ = false;
    // The text has changed underneath the caches, so both must be invalidated before anything is
    // drawn from them.
    line_cache_.clear();
    conflict_cache_->mark_dirty();
    redo_history_.push_back(entry);
    // An undo counts as an edit in its own right: the version goes up, never back, and the
    // document is marked dirty.
    ++edit_version_;
    refresh_find_after_edit();
    set_dirty(true);
    notify();
    schedule_diff_recompute();
}

// Mirror of undo: takes the entry from the redo side, restores the selection recorded after the
// edit and hands the entry back to the undo side, so the two can alternate over the same edit.
void Editor::redo()
{
    if (redo_history_.empty())
        return;
    SelectionHistoryEntry entry = redo_history_.back();
    redo_history_.pop_back();
    if (!document_->redo()) {
        redo_history_.push_back(entry);
        return;
    }
    selection_ = entry.after;
    selection_reversed_ = false;
    line_cache_.clear();
    conflict_cache_->mark_dirty();
    undo_history_.push_back(entry);
    ++edit_version_;
    refresh_find_after_edit();
    set_dirty(true);
    notify();
    schedule_diff_recompute();
}

namespace actions {

namespace {

using namespace boundaries;

void keep_visible(Editor& editor)
{
    editor.ensure_cursor_visible_with_policy(CaretPolicy::Margin);
}

uint64_t line_start(const Editor& editor, uint64_t offset)
{
    const auto& text = editor.text();
    return text.line_to_char(text.char_to_line(std::min(offset, text.len())));
}

// Adds the line's character count to its start, so the result is where the caret sits at the end
// of the line. The count is used throughout as leaving out the line break: a count of 0 means an
// empty line.
uint64_t line_end(const Editor& editor, uint64_t offset)
{
    const auto& text = editor.text();
    uint64_t line = text.char_to_line(std::min(offset, text.len()));
    auto range = text.line_range(line);
    uint64_t start = range ? range->first : 0;
    return start + projection::line_char_count(text, line);
}

// The first and last document lines that have a display row.
uint64_t first_shown_line(const Editor& editor)
{
    const auto& projection = editor.projection();
    if (!projection || projection->visible_doc_lines.empty())
        return 0;
    return projection->visible_doc_lines.front();
}

// Without a projection, or with no visible document lines, this falls back to the last line of the
// text. The subtraction is unsigned, so it relies on len_lines() being at least 1.
uint64_t last_shown_line(const Editor& editor)
{
    const auto& projection = editor.projection();
    if (!projection || projection->visible_doc_lines.empty())
        return editor.text().len_lines() - 1;
    return projection->visible_doc_lines.back();
}

// The caret one line up or down on document offsets, keeping the goal column.
uint64_t vertical_target(Editor& editor, int delta)
{
    const auto& text = editor.text();
    uint64_t head = std::min(editor.head_offset(), text.len());
    uint64_t line = text.char_to_line(head);
    uint64_t last = text.len_lines() - 1;
    // At the outer lines of the document the caret goes to the very start or end, and the goal is
    // dropped so that the next vertical move takes its column from there.
    if ((delta < 0 && line == 0) || (delta > 0 && line >= last)) {
        editor.set_goal_column(std::nullopt);
        return delta < 0 ? 0 : text.len();
    }
    // The first move of a vertical run records the caret's column and later moves reuse it. From
    // column 10, a move onto a line of 4 characters lands at column 4, and the next onto a line of
    // 12 lands at column 10 again.
    uint64_t goal = editor.goal_column().value_or(head - text.line_to_char(line));
    editor.set_goal_column(goal);
    uint64_t target = delta < 0 ? line - 1 : line + 1;
    if (const auto& projection = editor.projection()) {
        const auto& shown = projection->visible_doc_lines;
        if (delta < 0) {
            auto it = std::lower_bound(shown.begin(), shown.end(), line);
            target = it == shown.begin() ? 0 : *std::prev(it);
        } else {
            auto it = std::upper_bound(shown.begin(), shown.end(), line);
            target = it == shown.end() ? line : *it;
        }
    }
    return text.line_to_char(target) + std::min(goal, projection::line_char_count(text, target));
}

// Passing no range makes the edit apply to the current selection, which is why the deleting
// handlers set the selection first.
void replace_with(Editor& editor, std::string_view text, gui::Context<Editor>& cx)
{
    editor.replace_text_in_range(std::nullopt, text, cx);
}

} // namespace

// With a selection, the caret goes to its start rather than one step left of the head. With none,
// the display moves run in order and the first to report success ends the chain; the document
// boundary is used only when all three decline.
void left(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(true)) {
        bool handled = editor.selection().empty()
            && (editor.move_display_cursor_prev_removed_line_end_from_boundary()
                || editor.move_display_cursor_prev_display_line_end() || editor.move_display_cursor_horizontal(-1));
        if (!handled)
            editor.collapse_to(editor.selection().empty() ? previous_boundary(editor.text(), editor.head_offset())
                                                          : editor.selection().start);
    }
    keep_visible(editor);
}

// Counterpart of left, collapsing a selection to its end. It needs just one display move, as the
// two extra ones in left deal with stepping back onto the end of a preceding row.
void right(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(false)) {
        bool handled = editor.selection().empty() && editor.move_display_cursor_horizontal(1);
        if (!handled)
            editor.collapse_to(editor.selection().empty() ? next_boundary(editor.text(), editor.head_offset())
                                                          : editor.selection().end);
    }
    keep_visible(editor);
}

// Unlike left, the display word move is tried even when text is selected; the selection's start is
// used only if that move declines.
void alt_left(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(true) && !editor.move_display_cursor_word_horizontal(-1))
        editor.collapse_to(editor.selection().empty() ? previous_word_boundary(editor.text(), editor.head_offset())
                                                      : editor.selection().start);
    keep_visible(editor);
}

void alt_right(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(false) && !editor.move_display_cursor_word_horizontal(1))
        editor.collapse_to(editor.selection().empty() ? next_word_boundary(editor.text(), editor.head_offset())
                                                      : editor.selection().end);
    keep_visible(editor);
}

// Works from the head even when there is a selection, so a selection over several lines collapses
// to the start of the line that holds its head.
void cmd_left(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(true) && !editor.move_display_cursor_line_boundary(true))
        editor.collapse_to(line_start(editor, editor.head_offset()));
    keep_visible(editor);
}

void cmd_right(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.collapse_removed_selection(false) && !editor.move_display_cursor_line_boundary(false))
        editor.collapse_to(line_end(editor, editor.head_offset()));
    keep_visible(editor);
}

// Leaves the goal column alone, because vertical_target reads it to hold the column across a run
// of moves.
void up(Editor& editor)
{
    if (!editor.move_display_cursor_vertical(-1))
        editor.collapse_to(vertical_target(editor, -1));
    keep_visible(editor);
}

void down(Editor& editor)
{
    if (!editor.move_display_cursor_vertical(1))
        editor.collapse_to(vertical_target(editor, 1));
    keep_visible(editor);
}

// Goes straight to document offsets without trying a display move. The target is the first line
// that has a display row, which may lie below offset 0, where home goes.
void cmd_up(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    editor.collapse_to(editor.text().line_to_char(first_shown_line(editor)));
    keep_visible(editor);
}

void cmd_down(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    uint64_t line = last_shown_line(editor);
    editor.collapse_to(editor.text().line_to_char(line) + projection::line_char_count(editor.text(), line));
    keep_visible(editor);
}

void home(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    editor.collapse_to(0);
    keep_visible(editor);
}

void end(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    editor.collapse_to(editor.text().len());
    keep_visible(editor);
}

// Does not treat an existing selection specially: each call moves the head one step further and
// the anchor stays, so the selection may shrink, vanish and grow on the other side.
void select_left(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.select_display_cursor_prev_removed_line_end_from_boundary()
        && !editor.select_display_cursor_prev_display_line_end() && !editor.select_display_cursor_horizontal(-1))
        editor.set_head(previous_boundary(editor.text(), editor.head_offset()));
    keep_visible(editor);
}

void select_right(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.select_display_cursor_horizontal(1))
        editor.set_head(next_boundary(editor.text(), editor.head_offset()));
    keep_visible(editor);
}

void select_word_left(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.select_display_cursor_word_horizontal(-1))
        editor.set_head(previous_word_boundary(editor.text(), editor.head_offset()));
    keep_visible(editor);
}

void select_word_right(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (!editor.select_display_cursor_word_horizontal(1))
        editor.set_head(next_word_boundary(editor.text(), editor.head_offset()));
    keep_visible(editor);
}

void select_cmd_left(Editor& editor)
{
    if (!editor.select_display_cursor_line_boundary(true))
        editor.set_head(line_start(editor, editor.head_offset()));
    keep_visible(editor);
}

void select_cmd_right(Editor& editor)
{
    if (!editor.select_display_cursor_line_boundary(false))
        editor.set_head(line_end(editor, editor.head_offset()));
    keep_visible(editor);
}

void select_cmd_up(Editor& editor)
{
    if (!editor.select_display_cursor_to_display_boundary(true))
        editor.set_head(editor.text().line_to_char(first_shown_line(editor)));
    keep_visible(editor);
}

// When the display operation declines, the head goes to the end of the last shown line, so text
// hidden after it stays outside the selection.
void select_cmd_down(Editor& editor)
{
    if (!editor.select_display_cursor_to_display_boundary(false)) {
        uint64_t line = last_shown_line(editor);
        editor.set_head(editor.text().line_to_char(line) + projection::line_char_count(editor.text(), line));
    }
    keep_visible(editor);
}

// Shares vertical_target with up, so a run that mixes plain and selecting moves keeps one goal
// column.
void select_up(Editor& editor)
{
    if (!editor.select_display_cursor_vertical(-1))
        editor.set_head(vertical_target(editor, -1));
    keep_visible(editor);
}

void select_down(Editor& editor)
{
    if (!editor.select_display_cursor_vertical(1))
        editor.set_head(vertical_target(editor, 1));
    keep_visible(editor);
}

void select_all(Editor& editor)
{
    editor.set_goal_column(std::nullopt);
    if (editor.select_all_display_lines())
        return;
    // Collapsing first puts the anchor at 0, whatever the old selection was; set_head then
    // stretches it to the end. The view is not scrolled, so the reader stays where they were.
    editor.collapse_to(0);
    editor.set_head(editor.text().len());
}

// Deletes the selection or, without one, the step before the caret. A caret on a removed row is
// only moved left, since that row has no text in the document to delete.
void backspace(Editor& editor, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    if (editor.selection().empty()) {
        // The display selection names the caret's row directly and so takes precedence; otherwise
        // the row is looked up from the document offset. Without a row, the deletion goes ahead as
        // usual.
        std::optional<uint64_t> row;
        if (editor.display_selection())
            row = editor.display_selection()->head.row;
        else if (auto position = editor.projection_state().display_cursor_for_offset(editor.head_offset()))
            row = position->row;
        auto line = row ? editor.display_line(*row) : std::nullopt;
        if (line && std::holds_alternative<projection::RemovedLine>(*line)
            && editor.move_display_cursor_horizontal(-1)) {
            keep_visible(editor);
            return;
        }
        editor.set_head(previous_boundary(editor.text(), editor.head_offset()));
    }
    replace_with(editor, "", cx);
}

void backspace_word(Editor& editor, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    if (editor.selection().empty()) {
        const auto& text = editor.text();
        uint64_t head = editor.head_offset();
        uint64_t line = text.char_to_line(std::min(head, text.len()));
        // On an empty line only the line break is removed. In "foo\n\nbar" with the caret at 4,
        // the head moves to 3, whereas a word step could also take in text of the line above.
        bool at_empty_line_start = head == text.line_to_char(line) && projection::line_char_count(text, line) == 0;
        editor.set_head(at_empty_line_start ? previous_boundary(text, head) : previous_word_boundary(text, head));
    }
    replace_with(editor, "", cx);
}

void backspace_all(Editor& editor, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    if (editor.selection().empty()) {
        const auto& text = editor.text();
        uint64_t head = editor.head_offset();
        uint64_t line = text.char_to_line(std::min(head, text.len()));
        uint64_t start = text.line_to_char(line);
        // Three cases: inside a line the deletion reaches back to its start; on an empty line it
        // takes one step back and joins the lines; at the start of a line with text the target
        // stays at the head, so the selection remains empty.
        uint64_t target = head;
        if (head != start)
            target = start;
        else if (projection::line_char_count(text, line) == 0)
            target = previous_boundary(text, head);
        editor.set_head(target);
    }
    replace_with(editor, "", cx);
}

void delete_forward(Editor& editor, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    if (editor.selection().empty())
        editor.set_head(next_boundary(editor.text(), editor.head_offset()));
    replace_with(editor, "", cx);
}

void delete_word_forward(Editor& editor, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    if (editor.selection().empty()) {
        const auto& text = editor.text();
        uint64_t head = std::min(editor.head_offset(), text.len());
        uint64_t line = text.char_to_line(head);
        // At the end of a line one step forward removes just the break and joins the next line,
        // leaving that line's first word intact.
        bool at_line_end = head == text.line_to_char(line) + projection::line_char_count(text, line);
        editor.set_head(at_line_end ? next_boundary(text, head) : next_word_boundary(text, head));
    }
    replace_with(editor, "", cx);
}

void cut(Editor& editor, gui::App& app, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    // Returning here keeps the clipboard's contents when nothing is selected.
    if (editor.selection().empty())
        return;
    uint64_t len = editor.text().len();
    // The text must be copied before the replacement below removes it. Both ends are clamped so
    // that the slice stays within the text.
    app.clipboard().write_text(
        editor.text().slice_to_string(std::min(editor.selection().start, len), std::min(editor.selection().end, len)));
    replace_with(editor, "", cx);
}

// Asks the editor for the text instead of slicing the document as cut does, and leaves the
// clipboard untouched when there is none. Selection and goal column stay as they are.
void copy(Editor& editor, gui::App& app)
{
    if (auto text = editor.selected_text_for_copy())
        app.clipboard().write_text(*text);
}

void paste(Editor& editor, gui::App& app, gui::Context<Editor>& cx)
{
    editor.set_goal_column(std::nullopt);
    auto text = app.clipboard().read_text();
    // An empty clipboard leaves the selection in place instead of deleting it.
    if (text)
        replace_with(editor, *text, cx);
}

namespace {

// Wraps a handler so that it runs inside an update of the editor. The handle and handler are
// captured by value because the listener outlives this call, and the weak handle keeps the
// listener from holding the editor alive. The result of the update is dropped, so an action that
// arrives after the editor is gone has no effect.
template<typename A, typename F> void listen(gui::Div& root, const gui::WeakEntity<Editor>& weak, F f)
{
    root.on_action<A>([weak, f](const A&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) { f(editor, window, app, cx); });
    });
}

// Adapter for handlers that need only the editor, so the plain movement functions can be passed by
// name.
template<typename A> void listen_simple(gui::Div& root, const gui::WeakEntity<Editor>& weak, void (*f)(Editor&))
{
    listen<A>(root, weak, [f](Editor& editor, gui::Window&, gui::App&, gui::Context<Editor>&) { f(editor); });
}

} // namespace

void bind(gui::Div& root, const gui::Entity<Editor>& entity, bool inner_input_focused)
{
    auto weak = entity.downgrade();
    listen<CloseFind>(root, weak, [](Editor& editor, gui::Window& window, gui::App& app, gui::Context<Editor>& cx) {
        // With no panel open the action is passed on, so that another handler further out can
        // still respond to it.
        if (!editor.find_panel_open()) {
            app.propagate();
            return;
        }
        editor.close_find_panel(window, cx);
    });
    // CloseFind has to be registered before this return, or the find panel could not be closed by
    // its action while an inner input has focus.
    if (inner_input_focused)
        return;
    using W = gui::Window;
    using C = gui::Context<Editor>;
    // Enter and Tab insert through the same replacement as the deletions, so selected text is
    // overwritten; clearing the goal column makes the next vertical move start from the new caret
    // position.
    listen<Enter>(root, weak, [](Editor& e, W&, gui::App&, C& cx) {
        e.set_goal_column(std::nullopt);
        replace_with(e, "\n", cx);
    });
    listen<Tab>(root, weak, [](Editor& e, W&, gui::App&, C& cx) {
        e.set_goal_column(std::nullopt);
        replace_with(e, "    ", cx);
    });
    listen<Backspace>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { backspace(e, cx); });
    listen<BackspaceWord>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { backspace_word(e, cx); });
    listen<BackspaceAll>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { backspace_all(e, cx); });
    listen<Delete>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { delete_forward(e, cx); });
    listen<DeleteWordForward>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { delete_word_forward(e, cx); });
    listen_simple<Up>(root, weak, up);
    listen_simple<Down>(root, weak, down);
    listen_simple<Left>(root, weak, left);
    listen_simple<AltLeft>(root, weak, alt_left);
    listen_simple<CmdLeft>(root, weak, cmd_left);
    listen_simple<Right>(root, weak, right);
    listen_simple<AltRight>(root, weak, alt_right);
    listen_simple<CmdRight>(root, weak, cmd_right);
    listen_simple<CmdUp>(root, weak, cmd_up);
    listen_simple<CmdDown>(root, weak, cmd_down);
    listen_simple<SelectCmdLeft>(root, weak, select_cmd_left);
    listen_simple<SelectCmdRight>(root, weak, select_cmd_right);
    listen_simple<SelectCmdUp>(root, weak, select_cmd_up);
    listen_simple<SelectCmdDown>(root, weak, select_cmd_down);
    listen_simple<SelectUp>(root, weak, select_up);
    listen_simple<SelectDown>(root, weak, select_down);
    listen_simple<SelectLeft>(root, weak, select_left);
    listen_simple<SelectWordLeft>(root, weak, select_word_left);
    listen_simple<SelectRight>(root, weak, select_right);
    listen_simple<SelectWordRight>(root, weak, select_word_right);
    listen_simple<SelectAll>(root, weak, select_all);
    listen_simple<Home>(root, weak, home);
    listen_simple<End>(root, weak, end);
    // The desktop has no character palette to open on Linux.
    listen<ShowCharacterPalette>(
        root, weak, [](Editor&, W& window, gui::App&, C&) { window.show_character_palette(); });
    listen<Paste>(root, weak, [](Editor& e, W&, gui::App& app, C& cx) { paste(e, app, cx); });
    listen<Cut>(root, weak, [](Editor& e, W&, gui::App& app, C& cx) { cut(e, app, cx); });
    listen<Copy>(root, weak, [](Editor& e, W&, gui::App& app, C&) { copy(e, app); });
    listen<Undo>(root, weak, [](Editor& e, W&, gui::App&, C&) { e.undo(); });
    listen<Redo>(root, weak, [](Editor& e, W&, gui::App&, C&) { e.redo(); });
    listen<Save>(root, weak, [](Editor& e, W&, gui::App&, C& cx) { e.save(cx); });
    listen<Find>(root, weak, [](Editor& e, W& window, gui::App&, C& cx) { e.open_find_panel(window, cx); });
}

} // namespace actions
} // namespace editor
