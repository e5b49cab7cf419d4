#include "editor/text_offsets.h"

namespace editor {

std::uint64_t byte_offset_to_char_offset(std::string_view text, std::uint64_t offset)
{
    if (offset > text.size())
        offset = text.size();
    auto is_continuation = [&](std::uint64_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    while (offset > 0 && offset < text.size() && is_continuation(offset))
        --offset;
    std::uint64_t chars = 0;
    for (std::uint64_t i = 0; i < offset; ++i)
        chars += is_continuation(i) ? 0 : 1;
    return chars;
}

} // namespace editor
