// Apart from the UTF-8 coding: only the White_Space property needs ICU's tables, so a
// program that decodes but never trims (the history read as a process of its own) does
// not load the library.

#include "platform/unicode/utf8.h"

#include <unicode/uchar.h>

namespace platform::unicode {

bool is_white_space(char32_t code_point)
{
    return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

std::string_view trim_white_space_start(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = decode_utf8(text, pos);
        if (!decoded.valid || !is_white_space(decoded.code_point))
            break;
        pos += decoded.length;
    }
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        // Back to the lead byte of the last character, at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto decoded = decode_utf8(text, start);
        if (!decoded.valid || start + decoded.length != end || !is_white_space(decoded.code_point))
            break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text)
{
    return trim_white_space_end(trim_white_space_start(text));
}

} // namespace platform::unicode
