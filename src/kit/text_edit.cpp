/*
 * Implements an editable UTF-8 text whose caret, anchor and marked range are byte offsets. Edits
 * work out a range, record a snapshot of the state before the change, then go through one shared
 * routine that replaces the bytes and collapses the selection after the new text. The kind of the
 * last edit decides whether the next one joins its undo step, so caret moves and undo reset it.
 * While an input method is composing, its updates replace the marked range and reuse the snapshot
 * taken at the start.
 */
#include "kit/text_edit.h"

#include <algorithm>
#include <cctype>

namespace kit {
namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character and never start one.
bool is_continuation(unsigned char b)
{
    return (b & 0xc0) == 0x80;
}

// Every non-ASCII byte counts as part of a word, so word moves cannot stop inside a multi-byte
// character. The test comes first, so isalnum decides only for ASCII.
bool is_word_byte(unsigned char b)
{
    return b >= 0x80 || std::isalnum(b) || b == '_';
}

} // namespace

// A four-byte character takes two UTF-16 units and shorter ones take one. For characters of 1, 2
// and 4 bytes, byte offset 3 gives 2 and offset 7 gives 4. An offset inside a character counts
// that whole character.
std::size_t utf8_to_utf16(std::string_view text, std::size_t byte_offset)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < std::min(byte_offset, text.size());) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

// An offset between the two units of a pair lands after the character: with characters of 1, 2 and
// 4 bytes, unit 3 gives byte 7.
std::size_t utf16_to_utf8(std::string_view text, std::size_t utf16_offset)
{
    std::size_t units = 0, i = 0;
    while (i < text.size() && units < utf16_offset) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    // A sequence cut off at the end of the text can carry the index past it.
    return std::min(i, text.size());
}

void TextEdit::set_text(std::string text)
{
    text_ = std::move(text);
    anchor_ = cursor_ = text_.size();
    marked_.reset();
    undo_.clear();
    redo_.clear();
    // With the history empty, the next typed text must take a fresh snapshot rather than join an
    // earlier run.
    last_kind_ = Kind::Other;
}

// The anchor lies after the caret when selecting backwards, so the two are put in order here.
TextRange TextEdit::selection() const
{
    return { std::min(anchor_, cursor_), std::max(anchor_, cursor_) };
}

std::string TextEdit::selected_text() const
{
    auto s = selection();
    return text_.substr(s.start, s.end - s.start);
}

// Steps back one byte, then on over continuation bytes to the character's first byte.
std::size_t TextEdit::prev_boundary(std::size_t offset) const
{
    if (offset == 0)
        return 0;
    --offset;
    while (offset > 0 && is_continuation(static_cast<unsigned char>(text_[offset])))
        --offset;
    return offset;
}

std::size_t TextEdit::next_boundary(std::size_t offset) const
{
    if (offset >= text_.size())
        return text_.size();
    ++offset;
    while (offset < text_.size() && is_continuation(static_cast<unsigned char>(text_[offset])))
        ++offset;
    return offset;
}

// The search begins before the offset, so a caret standing on a newline still belongs to the line
// it ends. In "ab\ncd", offset 2 gives 0 and offset 3 gives 3. Offset 0 is handled apart because
// subtracting one would wrap.
std::size_t TextEdit::line_start(std::size_t offset) const
{
    auto found = text_.rfind('\n', offset == 0 ? std::string::npos : offset - 1);
    if (offset == 0 || found == std::string::npos)
        return 0;
    return found + 1;
}

std::size_t TextEdit::line_end(std::size_t offset) const
{
    auto found = text_.find('\n', offset);
    return found == std::string::npos ? text_.size() : found;
}

// Clamps to the text but does not snap to a character boundary, so the offset should already be
// one. Any move ends the running undo step.
void TextEdit::move_to(std::size_t offset, bool select)
{
    cursor_ = std::min(offset, text_.size());
    if (!select)
        anchor_ = cursor_;
    last_kind_ = Kind::Other;
}

// Without select, an existing selection collapses to its left edge instead of moving a character.
void TextEdit::move_left(bool select)
{
    if (!select && anchor_ != cursor_)
        return move_to(selection().start, false);
    move_to(prev_boundary(cursor_), select);
}

void TextEdit::move_right(bool select)
{
    if (!select && anchor_ != cursor_)
        return move_to(selection().end, false);
    move_to(next_boundary(cursor_), select);
}

// Skips separators first, then the word: in "foo bar  " from offset 9 it passes the spaces to 7
// and stops at 4.
void TextEdit::move_word_left(bool select)
{
    std::size_t i = cursor_;
    while (i > 0 && !is_word_byte(static_cast<unsigned char>(text_[i - 1])))
        --i;
    while (i > 0 && is_word_byte(static_cast<unsigned char>(text_[i - 1])))
        --i;
    move_to(i, select);
}

// Stops at the end of a word, not at the start of the next: in "foo bar" from offset 3 it goes to
// 7.
void TextEdit::move_word_right(bool select)
{
    std::size_t i = cursor_;
    while (i < text_.size() && !is_word_byte(static_cast<unsigned char>(text_[i])))
        ++i;
    while (i < text_.size() && is_word_byte(static_cast<unsigned char>(text_[i])))
        ++i;
    move_to(i, select);
}

void TextEdit::move_line_start(bool select)
{
    move_to(line_start(cursor_), select);
}
void TextEdit::move_line_end(bool select)
{
    move_to(line_end(cursor_), select);
}

void TextEdit::select_all()
{
    anchor_ = 0;
    cursor_ = text_.size();
    last_kind_ = Kind::Other;
}

// Grows both ways from the offset, so a position just behind a word still selects it: offset 3 in
// "foo bar" selects 0 to 3. Between two separators the selection is empty.
void TextEdit::select_word_at(std::size_t offset)
{
    offset = std::min(offset, text_.size());
    std::size_t start = offset, end = offset;
    while (start > 0 && is_word_byte(static_cast<unsigned char>(text_[start - 1])))
        --start;
    while (end < text_.size() && is_word_byte(static_cast<unsigned char>(text_[end])))
        ++end;
    anchor_ = start;
    cursor_ = end;
}

// Must run before the text changes, since it stores the current state. Redo is dropped even when
// the edit joins a running step, because the undone states no longer follow from this text.
void TextEdit::push_undo(Kind kind)
{
    redo_.clear();
    if (kind != Kind::Other && kind == last_kind_ && anchor_ == cursor_)
        return; // continue the running typing or deleting step
    undo_.push_back({ text_, anchor_, cursor_ });
    last_kind_ = kind;
}

// Records no undo itself; callers do that first. The start is clamped before the end, which gives
// the second clamp a valid lower limit and turns a reversed range into an empty one.
bool TextEdit::replace_range(TextRange range, std::string_view text)
{
    range.start = std::min(range.start, text_.size());
    range.end = std::clamp(range.end, range.start, text_.size());
    if (range.empty() && text.empty())
        return false;
    text_.replace(range.start, range.end - range.start, text);
    anchor_ = cursor_ = range.start + text.size();
    return true;
}

bool TextEdit::insert(std::string_view text)
{
    // During a composition the text replaces the marked range, under the snapshot taken when it
    // began.
    if (marked_)
        return replace(std::nullopt, text);
    auto s = selection();
    if (s.empty() && text.empty())
        return false;
    // A newline or a replaced selection gets its own step, so typing "abc", a newline and "def"
    // takes three undos.
    push_undo(text.find('\n') == std::string_view::npos && s.empty() ? Kind::Typing : Kind::Other);
    return replace_range(s, text);
}

bool TextEdit::paste(std::string_view text)
{
    // Pasting drops the mark but keeps the composed text, and the text typed afterwards starts a
    // new step.
    last_kind_ = Kind::Other;
    marked_.reset();
    auto s = selection();
    if (s.empty() && text.empty())
        return false;
    push_undo(Kind::Other);
    return replace_range(s, text);
}

bool TextEdit::backspace()
{
    auto s = selection();
    if (s.empty()) {
        if (cursor_ == 0)
            return false;
        s.start = prev_boundary(cursor_);
    }
    // One UTF-8 character is at most 4 bytes, so repeated backspaces join one step while deleting
    // a selection stands alone.
    push_undo(s.end - s.start <= 4 && anchor_ == cursor_ ? Kind::Deleting : Kind::Other);
    return replace_range(s, "");
}

bool TextEdit::delete_forward()
{
    auto s = selection();
    if (s.empty()) {
        if (cursor_ >= text_.size())
            return false;
        s.end = next_boundary(cursor_);
    }
    push_undo(Kind::Other);
    return replace_range(s, "");
}

bool TextEdit::delete_word_left()
{
    // The word is selected by moving the caret with the anchor held. The snapshot is taken after
    // that, so undo brings the word back selected.
    if (anchor_ == cursor_)
        move_word_left(true);
    auto s = selection();
    if (s.empty())
        return false;
    push_undo(Kind::Other);
    return replace_range(s, "");
}

bool TextEdit::delete_word_right()
{
    if (anchor_ == cursor_)
        move_word_right(true);
    auto s = selection();
    if (s.empty())
        return false;
    push_undo(Kind::Other);
    return replace_range(s, "");
}

bool TextEdit::cut(std::string* out)
{
    auto s = selection();
    if (s.empty())
        return false;
    // Copied before the removal; without a selection the caller's string is left untouched.
    if (out)
        *out = selected_text();
    push_undo(Kind::Other);
    return replace_range(s, "");
}

bool TextEdit::undo()
{
    if (undo_.empty())
        return false;
    // The present state is saved for redo before it is overwritten.
    redo_.push_back({ text_, anchor_, cursor_ });
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    cursor_ = s.cursor;
    marked_.reset();
    // Otherwise typing after an undo could join the old run and leave no snapshot to return to.
    last_kind_ = Kind::Other;
    return true;
}

bool TextEdit::redo()
{
    if (redo_.empty())
        return false;
    // Pushed directly, because push_undo would clear the redo list being read here.
    undo_.push_back({ text_, anchor_, cursor_ });
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    cursor_ = s.cursor;
    marked_.reset();
    last_kind_ = Kind::Other;
    return true;
}

bool TextEdit::replace(std::optional<TextRange> range, std::string_view text)
{
    // An explicit range wins, then the composition, then the selection.
    TextRange target = range ? *range : marked_ ? *marked_ : selection();
    // Text of up to 4 bytes at an empty target counts as typing, so single characters from an
    // input method join one step.
    if (!marked_)
        push_undo(text.size() <= 4 && target.empty() ? Kind::Typing : Kind::Other);
    marked_.reset();
    bool changed = replace_range(target, text);
    return changed;
}

bool TextEdit::replace_and_mark(
    std::optional<TextRange> range, std::string_view text, std::optional<TextRange> selected_in_new)
{
    TextRange target = range ? *range : marked_ ? *marked_ : selection();
    if (!marked_) {
        // A composition is one undo step, taken when it starts.
        last_kind_ = Kind::Other;
        push_undo(Kind::Other);
    }
    // Kept for the result, since replace_range reports true even when the new text equals the old.
    std::string before = text_;
    replace_range(target, text);
    std::size_t start = std::min(target.start, text_.size());
    // Empty text ends the composition, so the next update takes a new snapshot.
    if (text.empty())
        marked_.reset();
    else
        marked_ = TextRange { start, start + text.size() };
    // These offsets count from the start of the new text: with start 5, a range of 1 to 1 puts the
    // caret at 6. Without them it stays after the new text.
    if (selected_in_new) {
        anchor_ = std::min(start + selected_in_new->start, text_.size());
        cursor_ = std::min(start + selected_in_new->end, text_.size());
    }
    return text_ != before;
}

} // namespace kit
