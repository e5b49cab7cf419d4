#include "gfm_markdown_viewer/text_util.h"

#include <cstring>

namespace gfm_markdown_viewer {

DecodedChar decode_utf8(std::string_view text, std::size_t pos)
{
    constexpr DecodedChar kInvalid { 0xFFFD, 1 };
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code_point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        return kInvalid;
    }
    if (pos + length > text.size())
        return kInvalid;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return kInvalid;
        code_point = (code_point << 6) | (byte(pos + i) & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return kInvalid;
    return { code_point, length };
}

bool is_unicode_whitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_start(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = decode_utf8(text, pos);
        if (!is_unicode_whitespace(decoded.code_point))
            break;
        pos += decoded.length;
    }
    return text.substr(pos);
}

std::string_view trim_unicode_end(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last character, then decode it.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && !is_char_boundary(text, start))
            --start;
        const auto decoded = decode_utf8(text, start);
        if (start + decoded.length != end) {
            // Not one whole character (invalid bytes): that byte is not white space.
            break;
        }
        if (!is_unicode_whitespace(decoded.code_point))
            break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text)
{
    return trim_unicode_end(trim_unicode_start(text));
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::size_t find_ignoring_ascii_case(std::string_view haystack, std::string_view needle, std::size_t from)
{
    if (needle.empty())
        return from <= haystack.size() ? from : std::string_view::npos;
    while (from + needle.size() <= haystack.size()) {
        const void* hit = std::memchr(haystack.data() + from, needle.front(), haystack.size() - from);
        if (!hit)
            return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        if (at + needle.size() > haystack.size())
            return std::string_view::npos;
        if (equals_ignoring_ascii_case(haystack.substr(at, needle.size()), needle))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

std::size_t count_chars(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8(text, pos).length)
        ++count;
    return count;
}

bool is_char_boundary(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return pos == text.size();
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

} // namespace gfm_markdown_viewer
