#pragma once

// UTF-8 text in a balanced tree of chunks (a treap). Every node keeps the byte, character
// and line-break counts of its subtree, so length, line count and the conversions between
// character, line and byte positions take logarithmic time, and edits touch one chunk or
// split and rejoin the tree along one path.
//
// Positions are character indices (Unicode scalar values). Line breaks are LF, VT, FF,
// CR, NEL, U+2028 and U+2029, with CR LF counted once; a CR LF pair is never split
// between two chunks, so each chunk's counts are exact on their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace buffer {

class Rope {
public:
    Rope();
    explicit Rope(std::string_view text);
    ~Rope();
    Rope(Rope&&) noexcept;
    Rope& operator=(Rope&&) noexcept;
    Rope(const Rope&) = delete;
    Rope& operator=(const Rope&) = delete;

    std::uint64_t len_bytes() const;
    std::uint64_t len_chars() const;
    // Number of line breaks (the line count is one more).
    std::uint64_t line_breaks() const;
    // Number of LF characters; it equals line_breaks() when the only breaks are LF and
    // CR LF.
    std::uint64_t line_feeds() const;

    // Inserts `text` before the character at `char_pos` (≤ len_chars()).
    void insert(std::uint64_t char_pos, std::string_view text);
    // Removes the characters [start, end) (start ≤ end ≤ len_chars()).
    void remove(std::uint64_t start, std::uint64_t end);

    // Character where line `line` (≤ line_breaks()) starts; the line after the last
    // break starts after it.
    std::uint64_t line_to_char(std::uint64_t line) const;
    // Number of breaks that end at or before `char_pos` (≤ len_chars()); a position
    // between the CR and LF of a pair counts the pair as not yet ended.
    std::uint64_t char_to_line(std::uint64_t char_pos) const;
    // Byte offset of character `char_pos` (≤ len_chars()).
    std::uint64_t char_to_byte(std::uint64_t char_pos) const;

    // The characters [start, end) as UTF-8.
    std::string slice(std::uint64_t start, std::uint64_t end) const;
    std::string to_string() const { return slice(0, len_chars()); }

    // Calls `visit(chunk, first_char)` for every chunk in order, from the one holding
    // character `from_char`, until it returns false.
    template<typename Visit> void for_each_chunk(Visit&& visit, std::uint64_t from_char = 0) const;

    struct Node;

private:
    void insert_small(std::uint64_t char_pos, std::string_view text);
    void join_split_pair(std::uint64_t char_pos);
    void visit_chunks(
        std::uint64_t from_char, bool (*visit)(void*, std::string_view, std::uint64_t), void* context) const;

    std::unique_ptr<Node> root_;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

template<typename Visit> void Rope::for_each_chunk(Visit&& visit, std::uint64_t from_char) const
{
    using V = std::remove_reference_t<Visit>;
    visit_chunks(
        from_char,
        [](void* context, std::string_view chunk, std::uint64_t first_char) {
            return (*static_cast<V*>(context))(chunk, first_char);
        },
        &visit);
}

} // namespace buffer
