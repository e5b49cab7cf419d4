#pragma once

// The editing model behind the text input: a UTF-8 text with a selection (anchor and
// caret as byte offsets on character boundaries), an optional marked range (an input
// method's composition), and undo/redo. Typing runs coalesce into one undo step; a whole
// composition is one step. Lines are separated by "\n" (multi-line inputs only).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct TextRange {
    std::size_t start = 0, end = 0;
    bool empty() const { return start == end; }
    bool operator==(const TextRange&) const = default;
};

class TextEdit {
public:
    const std::string& text() const { return text_; }
    // Replaces everything, caret at the end; clears the undo history.
    void set_text(std::string text);
    std::size_t cursor() const { return cursor_; }
    std::size_t anchor() const { return anchor_; }
    TextRange selection() const;
    std::string selected_text() const;
    std::optional<TextRange> marked() const { return marked_; }

    // Moving: with `select` the anchor stays.
    void move_to(std::size_t offset, bool select);
    void move_left(bool select);
    void move_right(bool select);
    void move_word_left(bool select);
    void move_word_right(bool select);
    void move_line_start(bool select);
    void move_line_end(bool select);
    void select_all();
    void select_word_at(std::size_t offset);

    // Editing (each returns whether the text changed).
    bool insert(std::string_view text); // replaces the selection (typing: coalesced undo)
    bool paste(std::string_view text); // like insert, own undo step
    bool backspace();
    bool delete_forward();
    bool delete_word_left();
    bool delete_word_right();
    bool cut(std::string* out);
    bool undo();
    bool redo();

    // Input-method support: replace `range` (default: marked range, else selection).
    bool replace(std::optional<TextRange> range, std::string_view text);
    bool replace_and_mark(
        std::optional<TextRange> range, std::string_view text, std::optional<TextRange> selected_in_new);
    void unmark() { marked_.reset(); }

    // Character and line helpers.
    std::size_t prev_boundary(std::size_t offset) const;
    std::size_t next_boundary(std::size_t offset) const;
    std::size_t line_start(std::size_t offset) const;
    std::size_t line_end(std::size_t offset) const;

private:
    struct Snapshot {
        std::string text;
        std::size_t anchor, cursor;
    };
    enum class Kind { Other, Typing, Deleting };
    void push_undo(Kind kind);
    bool replace_range(TextRange range, std::string_view text);

    std::string text_;
    std::size_t anchor_ = 0, cursor_ = 0;
    std::optional<TextRange> marked_;
    std::vector<Snapshot> undo_, redo_;
    Kind last_kind_ = Kind::Other;
};

// UTF-8 byte offset <-> UTF-16 code unit offset in `text`.
std::size_t utf8_to_utf16(std::string_view text, std::size_t byte_offset);
std::size_t utf16_to_utf8(std::string_view text, std::size_t utf16_offset);

} // namespace kit
