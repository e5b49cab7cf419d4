// The editor's edit primitive and its side of platform text input (UTF-16 offsets at
// the input-method boundary, character offsets everywhere else).

#include "editor/editor.h"
#include "gui/input_handler.h"

#include <algorithm>

namespace editor {

namespace {

// Counts characters by counting every byte that is not a UTF-8 continuation byte (10xxxxxx). "né"
// has three bytes, of which one is a continuation byte, so the result is 2.
uint64_t utf8_lead_count(std::string_view text)
{
    return static_cast<uint64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// UTF-16 units of the character whose UTF-8 lead byte is `lead`.
uint64_t utf16_units(unsigned char lead)
{
    // Lead bytes from 0xF0 up start four-byte sequences, which encode code points above U+FFFF;
    // UTF-16 needs a surrogate pair for those and one unit for the rest.
    return lead >= 0xF0 ? 2 : 1;
}

} // namespace

// Adds up the UTF-16 units of the characters before `offset`. In "a", U+1F600, "b" the offset 2
// gives 1 + 2 = 3. An offset past the end gives the units of the whole text.
uint64_t Editor::offset_to_utf16(uint64_t offset) const
{
    uint64_t units = 0, chars = 0;
    text().rope().for_each_chunk([&](std::string_view chunk, uint64_t) {
        for (char c : chunk) {
            auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) == 0x80)
                continue;
            // Tested before counting, so the character that starts at `offset` does not add its
            // own units.
            if (chars == offset)
                return false;
            ++chars;
            units += utf16_units(byte);
        }
        return true;
    });
    return units;
}

// Walks characters until at least `utf16` units have gone by. An offset inside a surrogate pair is
// rounded up to the end of that character: in "a", U+1F600, "b" the offsets 2 and 3 both give
// character 2.
uint64_t Editor::offset_from_utf16(uint64_t utf16) const
{
    uint64_t units = 0, chars = 0;
    bool found = false;
    text().rope().for_each_chunk([&](std::string_view chunk, uint64_t) {
        for (char c : chunk) {
            auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) == 0x80)
                continue;
            if (units >= utf16) {
                found = true;
                return false;
            }
            units += utf16_units(byte);
            ++chars;
        }
        return true;
    });
    // An offset equal to the text's full UTF-16 length has no following lead byte to set `found`,
    // so the units are compared once more here. Larger offsets are clamped to the text's length.
    return found || units >= utf16 ? chars : text().len();
}

// Rounds like offset_from_utf16 but works on a loose string, for offsets that are relative to
// newly inserted text and not to the document. Past the end it returns the string's character
// count.
uint64_t Editor::utf16_offset_to_char_offset_in_text(std::string_view text, uint64_t utf16)
{
    uint64_t units = 0, chars = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (units >= utf16)
            return chars;
        units += utf16_units(byte);
        ++chars;
    }
    return chars;
}

void Editor::pause_blinking()
{
    cursor_blink_.update(*app_, [](CursorBlink& blink, gui::Context<CursorBlink>& cx) { blink.pause_blinking(cx); });
}

// Replaces one range of the document and returns what the callers need to finish the job; they set
// the new selection, the marked range and the line cache themselves. An explicit UTF-16 range wins
// over the marked range, which wins over the selection. A refused edit returns nullopt before any
// state has changed.
std::optional<Editor::EditResult> Editor::apply_edit(
    std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view new_text)
{
    if (read_only_)
        return std::nullopt;
    const buffer::TextBuffer& buffer = text();
    // A bare caret on a removed line has no document text to edit, so the edit is refused, even
    // when an explicit range was passed. The row comes from display_selection_ if it is set,
    // otherwise from the moving end of the selection, which is its start when reversed.
    if (selection_.empty()) {
        std::optional<uint64_t> caret_row;
        if (display_selection_)
            caret_row = display_selection_->head.row;
        else if (auto position
            = projection_->display_cursor_for_offset(selection_reversed_ ? selection_.start : selection_.end))
            caret_row = position->row;
        if (caret_row)
            if (auto row = display_line(*caret_row); row && std::holds_alternative<projection::RemovedLine>(*row))
                return std::nullopt;
    }
    pause_blinking();
    display_selection_.reset();

    uint64_t len = buffer.len();
    uint64_t start, end;
    if (utf16_range) {
        start = offset_from_utf16(utf16_range->first);
        end = offset_from_utf16(utf16_range->second);
    } else if (marked_range_) {
        start = marked_range_->start;
        end = marked_range_->end;
    } else {
        start = selection_.start;
        end = selection_.end;
    }
    start = std::min(start, len);
    end = std::min(end, len);
    if (end < start)
        std::swap(start, end);
    // Taken ahead of the edit and clamped to the old length, because replace_text stores it as the
    // selection that undo goes back to.
    Selection before { std::min(selection_.start, len), std::min(selection_.end, len) };
    if (before.end < before.start)
        std::swap(before.start, before.end);

    // The lines and the viewport describe the old text, so they must be computed before
    // document_->edit changes it; afterwards `end` may lie beyond the text or on another line.
    uint64_t start_line = buffer.char_to_line(start);
    uint64_t end_line = buffer.char_to_line(end);
    RowRange visible = visible_rows();
    auto viewport = projection_->doc_range_for_display_viewport(visible.first, visible.end);
    maybe_optimistic_unstage_for_edit(start_line, end_line);
    uint64_t transaction = document_->edit(start, end, new_text, { viewport.first, viewport.second });
    ++edit_version_;
    conflict_cache_->mark_dirty();
    job_error_.reset();
    return EditResult { start, start_line, end_line, transaction, before };
}

void Editor::replace_text_in_range(
    std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view new_text, gui::Context<Editor>&)
{
    replace_text(utf16_range, new_text);
}

// Selects the range and lets replace_text act on the selection. The marked range has to be cleared
// first, since apply_edit would otherwise replace that range instead.
void Editor::replace_chars(uint64_t start, uint64_t end, std::string_view text)
{
    selection_ = { start, end };
    selection_reversed_ = false;
    display_selection_.reset();
    marked_range_.reset();
    replace_text(std::nullopt, text);
}

void Editor::replace_text(std::optional<std::pair<uint64_t, uint64_t>> utf16_range, std::string_view new_text)
{
    auto edit = apply_edit(utf16_range, new_text);
    if (!edit)
        return;
    // A newline in the new text, or a replaced range that spans lines, can renumber all the lines
    // below, so the cache is dropped from the first edited line on. Otherwise only that one line
    // has changed.
    bool multi_line = new_text.find('\n') != std::string_view::npos || edit->start_line != edit->end_line;
    if (multi_line)
        invalidate_line_cache_from(edit->start_line);
    else
        line_cache_.erase(edit->start_line);

    // The caret lands behind the inserted text, counted in characters: inserting "né" at 4 puts it
    // at 6, although the text is three bytes long.
    uint64_t caret = std::min(edit->start + utf8_lead_count(new_text), text().len());
    selection_ = { caret, caret };
    marked_range_.reset();
    // An edit whose transaction id is already in the history joins that entry. Only `after` is
    // updated, so `before` still holds the selection from ahead of the first edit in the group. An
    // edit with a new id gets its own entry and discards the redo entries.
    auto merged = std::find_if(undo_history_.begin(), undo_history_.end(),
        [&](const SelectionHistoryEntry& entry) { return entry.transaction_id == edit->transaction_id; });
    if (merged != undo_history_.end()) {
        merged->after = selection_;
    } else {
        undo_history_.push_back({ edit->before, selection_, edit->transaction_id });
        redo_history_.clear();
    }
    set_dirty(true);
    ensure_cursor_visible_with_policy(CaretPolicy::Outside);
    refresh_find_after_edit();
    notify();
    schedule_diff_recompute();
}

// Inserts input-method text that is still being composed and remembers it as the marked range. The
// next call without a range then replaces exactly that text, because apply_edit prefers the marked
// range to the selection. Empty text ends the composition by clearing the mark.
void Editor::replace_and_mark_text_in_range(std::optional<std::pair<uint64_t, uint64_t>> utf16_range,
    std::string_view new_text, std::optional<std::pair<uint64_t, uint64_t>> selected, gui::Context<Editor>& cx)
{
    auto edit = apply_edit(utf16_range, new_text);
    if (!edit)
        return;
    invalidate_line_cache_from(edit->start_line);
    uint64_t len = text().len();
    uint64_t count = utf8_lead_count(new_text);
    if (new_text.empty())
        marked_range_.reset();
    else
        marked_range_ = Selection { std::min(edit->start, len), std::min(edit->start + count, len) };
    // Without `selected` the caret goes behind the new text. Otherwise its offsets count UTF-16
    // units inside new_text, so they are converted against that string and then shifted by the
    // edit's start. With U+1F600 and "x" inserted at 10, the units {2, 3} become characters {1, 2}
    // and the selection {11, 12}.
    uint64_t a = count, b = count;
    if (selected) {
        a = utf16_offset_to_char_offset_in_text(new_text, selected->first);
        b = utf16_offset_to_char_offset_in_text(new_text, selected->second);
        if (b < a)
            std::swap(a, b);
    }
    selection_ = { std::min(edit->start + a, len), std::min(edit->start + b, len) };
    set_dirty(true);
    refresh_find_after_edit();
    ensure_cursor_visible_with_policy(CaretPolicy::Outside);
    cx.notify();
    schedule_diff_recompute();
}

} // namespace editor

namespace editor {

namespace {

// The editor's side of platform text input: UTF-16 ranges at this boundary only.
class EditorInputHandler final : public gui::InputHandler {
public:
    EditorInputHandler(gui::WeakEntity<Editor> editor, gui::App& app)
        : editor_(std::move(editor))
        , app_(app)
    {
    }

    // Clamps both ends to the text and puts them in order before converting them; the direction of
    // the selection is passed on separately as the reversed flag.
    std::optional<gui::Utf16Selection> selected_text_range() override
    {
        auto editor = editor_.upgrade();
        if (!editor)
            return std::nullopt;
        const Editor& e = editor->read(app_);
        uint64_t len = e.text().len();
        uint64_t a = std::min(e.selection().start, len), b = std::min(e.selection().end, len);
        if (b < a)
            std::swap(a, b);
        return gui::Utf16Selection { { e.offset_to_utf16(a), e.offset_to_utf16(b) }, e.selection_reversed() };
    }
    // Returns nullopt both when the editor is gone and when no composition is in progress.
    std::optional<gui::Utf16Range> marked_text_range() override
    {
        auto editor = editor_.upgrade();
        if (!editor || !editor->read(app_).marked_range())
            return std::nullopt;
        const Editor& e = editor->read(app_);
        uint64_t len = e.text().len();
        uint64_t a = std::min(e.marked_range()->start, len), b = std::min(e.marked_range()->end, len);
        if (b < a)
            std::swap(a, b);
        return gui::Utf16Range { e.offset_to_utf16(a), e.offset_to_utf16(b) };
    }
    // Returns the text of the range after clamping, ordering and rounding to whole characters, and
    // reports the range really used through `adjusted`, which may be null. In "a", U+1F600, "b" a
    // request for {0, 2} ends inside the pair, so it returns the first two characters and adjusts
    // the range to {0, 3}.
    std::optional<std::string> text_for_range(gui::Utf16Range range, std::optional<gui::Utf16Range>* adjusted) override
    {
        auto editor = editor_.upgrade();
        if (!editor)
            return std::nullopt;
        const Editor& e = editor->read(app_);
        uint64_t len = e.text().len();
        uint64_t a = std::min(e.offset_from_utf16(range.start), len);
        uint64_t b = std::min(e.offset_from_utf16(range.end), len);
        if (b < a)
            std::swap(a, b);
        if (adjusted)
            *adjusted = gui::Utf16Range { e.offset_to_utf16(a), e.offset_to_utf16(b) };
        return e.text().slice_to_string(a, b);
    }
    void replace_text_in_range(std::optional<gui::Utf16Range> range, const std::string& text) override
    {
        (void)editor_.update(
            app_, [&](Editor& e, gui::Context<Editor>& cx) { e.replace_text_in_range(to_pair(range), text, cx); });
    }
    void replace_and_mark_text_in_range(
        std::optional<gui::Utf16Range> range, const std::string& text, std::optional<gui::Utf16Range> selected) override
    {
        (void)editor_.update(app_, [&](Editor& e, gui::Context<Editor>& cx) {
            e.replace_and_mark_text_in_range(to_pair(range), text, to_pair(selected), cx);
        });
    }
    void unmark_text() override
    {
        (void)editor_.update(app_, [](Editor& e, gui::Context<Editor>&) { e.unmark_text(); });
    }
    std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range) override { return std::nullopt; }

private:
    // Changes only the type; the values are still UTF-16 offsets, which the editor's replace
    // methods convert.
    static std::optional<std::pair<uint64_t, uint64_t>> to_pair(std::optional<gui::Utf16Range> range)
    {
        if (!range)
            return std::nullopt;
        return std::pair<uint64_t, uint64_t> { range->start, range->end };
    }

    // A weak handle, so the platform holding this handler does not keep a closed editor alive; the
    // query methods upgrade it on each call and return nullopt once that fails.
    gui::WeakEntity<Editor> editor_;
    // Held by reference, so the app must outlive the handler.
    gui::App& app_;
};

} // namespace

std::shared_ptr<gui::InputHandler> make_input_handler(gui::WeakEntity<Editor> editor, gui::App& app)
{
    return std::make_shared<EditorInputHandler>(std::move(editor), app);
}

} // namespace editor
