/*
 * Edits a rope of text and keeps the history needed to undo and redo those edits. An edit changes
 * the rope at once and appends its inverse data to the caller's list; committing that list adds it
 * to the undo stack, either as a new step or merged into the last one. Undo and redo move a step
 * from one stack to the other and replay its operations through exec_operation, which records
 * nothing. Positions are checked before the rope sees them, and all of them count characters, not
 * bytes.
 */
#include "buffer/text_buffer.h"

#include <cstdio>
#include <cstdlib>

namespace buffer {

namespace {

// Bounds are checked in every build: a violation is a caller's bug, never clamped.
void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "TextBuffer: %s\n", what);
    std::abort();
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which gives one per character: C3
// A9 0A counts as 2.
std::uint64_t count_chars(std::string_view text)
{
    std::uint64_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return count;
}

} // namespace

TextBuffer TextBuffer::from_text(std::string_view text)
{
    // The text goes straight into the rope with no operation recorded, so undo cannot go back past
    // the loaded text.
    TextBuffer buffer;
    buffer.rope_ = Rope(text);
    return buffer;
}

void TextBuffer::insert(std::vector<TextOperation>& pending, std::uint64_t position, std::string_view text)
{
    require(position <= len(), "insert position out of bounds");
    rope_.insert(position, text);
    // An insertion has no old text and an empty range, so replaying it skips the removal.
    pending.push_back({ "", std::string(text), position, position });
}

void TextBuffer::remove(std::vector<TextOperation>& pending, std::uint64_t start, std::uint64_t end)
{
    require(start <= end && end <= len(), "remove range out of bounds");
    // Must be read before the rope drops it, since this copy is all undo has to restore the text.
    auto removed = rope_.slice(start, end);
    rope_.remove(start, end);
    pending.push_back({ std::move(removed), "", start, end });
}

void TextBuffer::replace(
    std::vector<TextOperation>& pending, std::uint64_t start, std::uint64_t end, std::string_view text)
{
    // The removal goes first, so `start` and `end` still refer to the old text. Replacing [2, 5)
    // records a removal of 2 to 5 and then an insertion at 2.
    remove(pending, start, end);
    insert(pending, start, text);
}

std::uint64_t TextBuffer::transaction(
    Clock::time_point time, const std::function<void(TextBuffer&, std::vector<TextOperation>&)>& edit)
{
    std::vector<TextOperation> pending;
    edit(*this, pending);
    if (pending.empty())
        return next_transaction_id_;
    return commit_transaction(std::move(pending), time);
}

std::uint64_t TextBuffer::commit_transaction(std::vector<TextOperation> operations, Clock::time_point time)
{
    // The id is used up even if the commit merges below, so the ids of undo steps can have gaps.
    auto id = next_transaction_id_++;
    // Undone steps hold positions in a text that this edit has changed, so they can no longer be
    // replayed.
    redo_stack_.clear();
    if (!undo_stack_.empty()) {
        auto& last = undo_stack_.back();
        // A time earlier than the last commit counts as no gap, so such a commit merges.
        auto gap = time > last.time ? time - last.time : Clock::duration::zero();
        if (gap < merge_interval_) {
            for (auto& operation : operations)
                last.operations.push_back(std::move(operation));
            // The gap is measured from the latest commit, not the first: edits 200 ms apart keep
            // joining one step however long they go on.
            last.time = time;
            return last.id;
        }
    }
    undo_stack_.push_back({ std::move(operations), time, id });
    return id;
}

std::optional<std::uint64_t> TextBuffer::undo()
{
    if (undo_stack_.empty())
        return std::nullopt;
    auto transaction = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    // Newest first, because each operation's positions refer to the text as the operations before
    // it left it.
    for (auto it = transaction.operations.rbegin(); it != transaction.operations.rend(); ++it) {
        // Swaps the two texts. The range to take out is measured from the new text, as the
        // recorded `end` belongs to the old one: an insertion of "ab" at 5 is undone by removing
        // [5, 7).
        exec_operation({ it->new_text, it->old_text, it->start, it->start + count_chars(it->new_text) });
    }
    auto id = transaction.id;
    redo_stack_.push_back(std::move(transaction));
    return id;
}

std::optional<std::uint64_t> TextBuffer::redo()
{
    if (redo_stack_.empty())
        return std::nullopt;
    auto transaction = std::move(redo_stack_.back());
    redo_stack_.pop_back();
    // In recorded order, which recreates the text each operation's positions were made for.
    for (const auto& operation : transaction.operations)
        exec_operation(operation);
    auto id = transaction.id;
    undo_stack_.push_back(std::move(transaction));
    return id;
}

void TextBuffer::exec_operation(const TextOperation& operation)
{
    if (!operation.old_text.empty()) {
        require(operation.start <= operation.end && operation.end <= len(), "operation range out of bounds");
        rope_.remove(operation.start, operation.end);
    }
    if (!operation.new_text.empty()) {
        // Checked against the length after the removal above.
        require(operation.start <= len(), "operation position out of bounds");
        rope_.insert(operation.start, operation.new_text);
    }
}

std::uint64_t TextBuffer::line_to_char(std::uint64_t line) const
{
    require(line <= len_lines(), "line out of bounds");
    return rope_.line_to_char(line);
}

std::uint64_t TextBuffer::char_to_line(std::uint64_t position) const
{
    require(position <= len(), "position out of bounds");
    return rope_.char_to_line(position);
}

std::optional<CharRange> TextBuffer::line_range(std::uint64_t line) const
{
    if (line >= len_lines())
        return std::nullopt;
    // For the last line, `line + 1` equals len_lines() and the rope gives the text length, so the
    // range ends with the text.
    return CharRange { rope_.line_to_char(line), rope_.line_to_char(line + 1) };
}

std::optional<std::string> TextBuffer::line_content(std::uint64_t line) const
{
    auto range = line_range(line);
    if (!range)
        return std::nullopt;
    auto text = rope_.slice(range->first, range->second);
    // A CR is dropped only in front of an LF: "ab\r\n" gives "ab", while "ab\r" keeps its CR.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
    }
    return text;
}

std::string TextBuffer::slice_to_string(std::uint64_t start, std::uint64_t end) const
{
    require(start <= end && end <= len(), "slice range out of bounds");
    return rope_.slice(start, end);
}

std::uint64_t TextBuffer::char_to_byte(std::uint64_t position) const
{
    require(position <= len(), "position out of bounds");
    return rope_.char_to_byte(position);
}

std::u32string TextBuffer::chars() const
{
    std::u32string out;
    out.reserve(len());
    rope_.for_each_chunk([&](std::string_view chunk, std::uint64_t) {
        for (std::size_t i = 0; i < chunk.size();) {
            auto byte = static_cast<unsigned char>(chunk[i]);
            std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the
            // next byte makes it 0xE9. Decoding starts afresh in each chunk, so it relies on
            // chunks holding whole characters.
            char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length && i + k < chunk.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(chunk[i + k]) & 0x3F);
            out.push_back(c);
            i += length;
        }
        return true;
    });
    return out;
}

} // namespace buffer
