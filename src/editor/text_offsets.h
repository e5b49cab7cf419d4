#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace editor {

// The number of characters of `text` before byte `offset`: the offset is clamped to the
// text and moved back onto the start of the character it points into.
std::uint64_t byte_offset_to_char_offset(std::string_view text, std::uint64_t offset);
// The number of characters (code points) of UTF-8 `text`.
std::uint64_t char_count(std::string_view text);
// The byte offset where character `column` starts; the text's size past its end.
std::size_t byte_of_column(std::string_view text, std::uint64_t column);

} // namespace editor
