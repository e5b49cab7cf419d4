#pragma once

// The text of one document with its edit history. Positions are character indices;
// lines follow the rope's line model (LF, VT, FF, CR, NEL, U+2028, U+2029; CR LF once).
// Edits committed less than 300 ms after the previous one join its undo step. A position
// outside the documented bounds is a programming error and stops the program. UI thread
// only; not thread-safe.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/rope.h"
#include "buffer/transaction.h"

namespace buffer {

using Clock = std::chrono::steady_clock;

// A character range [first, second).
using CharRange = std::pair<std::uint64_t, std::uint64_t>;

class TextBuffer {
public:
    static TextBuffer from_text(std::string_view text);

    // Editing: applied at once and recorded in `pending` for the enclosing transaction.
    void insert(std::vector<TextOperation>& pending, std::uint64_t position, std::string_view text);
    void remove(std::vector<TextOperation>& pending, std::uint64_t start, std::uint64_t end);
    // Records a removal and an insertion, also when range or text is empty.
    void replace(std::vector<TextOperation>& pending, std::uint64_t start, std::uint64_t end, std::string_view text);

    // Runs `edit` with an empty pending list and commits what it recorded at `time`;
    // returns the commit's id, or the next id unconsumed when nothing was recorded.
    std::uint64_t transaction(
        Clock::time_point time, const std::function<void(TextBuffer&, std::vector<TextOperation>&)>& edit);
    std::uint64_t commit_transaction(std::vector<TextOperation> operations, Clock::time_point time);

    // Reverts the newest step and returns its id; none when there is nothing to undo.
    std::optional<std::uint64_t> undo();
    // Re-applies the most recently undone step and returns its id; none when there is none.
    std::optional<std::uint64_t> redo();
    // Applies `operation` without recording it.
    void exec_operation(const TextOperation& operation);

    std::uint64_t len() const { return rope_.len_chars(); }
    bool is_empty() const { return len() == 0; }
    std::uint64_t len_lines() const { return rope_.line_breaks() + 1; }
    // Start of `line` (≤ len_lines()); len_lines() gives the length.
    std::uint64_t line_to_char(std::uint64_t line) const;
    // The line holding `position` (≤ len()).
    std::uint64_t char_to_line(std::uint64_t position) const;
    // The line's characters with its break; none past the last line.
    std::optional<CharRange> line_range(std::uint64_t line) const;
    // The line without a trailing "\n" or "\r\n" (other breaks stay); none past the last line.
    std::optional<std::string> line_content(std::uint64_t line) const;
    std::string slice_to_string(std::uint64_t start, std::uint64_t end) const;
    // Byte offset of `position` (≤ len()) in the UTF-8 text.
    std::uint64_t char_to_byte(std::uint64_t position) const;
    // Every character, from the first, as Unicode scalar values.
    std::u32string chars() const;

    const Rope& rope() const { return rope_; }
    const std::deque<Transaction>& undo_stack() const { return undo_stack_; }
    const std::deque<Transaction>& redo_stack() const { return redo_stack_; }

    static constexpr std::chrono::milliseconds kMergeInterval { 300 };

private:
    Rope rope_;
    std::deque<Transaction> undo_stack_;
    std::deque<Transaction> redo_stack_;
    std::chrono::milliseconds merge_interval_ = kMergeInterval;
    std::uint64_t next_transaction_id_ = 0;
};

} // namespace buffer
