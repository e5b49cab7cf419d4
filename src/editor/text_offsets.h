#pragma once

#include <cstdint>
#include <string_view>

namespace editor {

// The number of characters of `text` before byte `offset`: the offset is clamped to the
// text and moved back onto the start of the character it points into.
std::uint64_t byte_offset_to_char_offset(std::string_view text, std::uint64_t offset);

} // namespace editor
