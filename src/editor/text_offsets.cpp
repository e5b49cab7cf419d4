/*
 * Converts between byte and character offsets of UTF-8 text by counting bytes that are not
 * continuation bytes, so every call scans the text linearly.
 */
#include "editor/text_offsets.h"

namespace editor {

std::uint64_t byte_offset_to_char_offset(std::string_view text, std::uint64_t offset)
{
    if (offset > text.size())
        offset = text.size();
    auto is_continuation = [&](std::uint64_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // In "né" the offset 2 points into the second character and moves back to 1. An offset equal
    // to the size is left alone, as no byte can be read there.
    while (offset > 0 && offset < text.size() && is_continuation(offset))
        --offset;
    std::uint64_t chars = 0;
    for (std::uint64_t i = 0; i < offset; ++i)
        chars += is_continuation(i) ? 0 : 1;
    return chars;
}

std::uint64_t char_count(std::string_view text)
{
    std::uint64_t chars = 0;
    for (char c : text)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return chars;
}

std::size_t byte_of_column(std::string_view text, std::uint64_t column)
{
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen++ == column)
            return i;
    }
    return text.size();
}

} // namespace editor
