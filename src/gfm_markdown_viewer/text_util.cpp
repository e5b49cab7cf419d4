/*
 * Folds and searches text without regard to ASCII case, and counts and tests character positions
 * in UTF-8. Case is folded byte by byte without regard to locale, so bytes above 127 compare as
 * they are and offsets stay valid. The prefix test and the search both rest on the same equality
 * check.
 */
#include "gfm_markdown_viewer/text_util.h"

#include <cstring>

namespace gfm_markdown_viewer {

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
        // Jumps to the next exact match of the needle's first byte, which is why that byte must be
        // one without case; the full comparison then runs only there.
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
    // Continuation bytes have the form 10xxxxxx, so for C3 A9 position 0 is a boundary and
    // position 1 is not.
    return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

} // namespace gfm_markdown_viewer
