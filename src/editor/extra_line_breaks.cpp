/*
 * Walks a text buffer chunk by chunk to note the diff line of each break other than a line feed,
 * then shifts diff line numbers by the breaks noted before them.
 */
#include "editor/extra_line_breaks.h"

#include <algorithm>
#include <string_view>

namespace editor::projection {

bool extra_break_at(std::string_view chunk, size_t i)
{
    // Bytes past the chunk's end read as 0, so a final CR counts as a lone one.
    auto byte = [&](size_t k) { return k < chunk.size() ? static_cast<unsigned char>(chunk[k]) : 0u; };
    switch (byte(i)) {
    case '\v':
    case '\f':
        return true;
    case '\r':
        return byte(i + 1) != '\n';
    case 0xC2:
        return byte(i + 1) == 0x85;
    case 0xE2:
        return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9);
    default:
        return false;
    }
}

ExtraLineBreaks extra_line_breaks(const buffer::TextBuffer& text)
{
    ExtraLineBreaks breaks;
    if (text.rope().line_feeds() == text.rope().line_breaks())
        return breaks;
    uint64_t diff_line = 0;
    text.rope().for_each_chunk([&](std::string_view chunk, uint64_t) {
        for (size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == '\n')
                ++diff_line;
            else if (extra_break_at(chunk, i))
                breaks.push_back(diff_line);
        }
        return true;
    });
    return breaks;
}

uint64_t doc_line_of_diff_line(const ExtraLineBreaks& breaks, uint64_t diff_line)
{
    auto before = std::lower_bound(breaks.begin(), breaks.end(), diff_line) - breaks.begin();
    return diff_line + static_cast<uint64_t>(before);
}

} // namespace editor::projection
