/*
 * Text helpers that handle UTF-8 through ICU. The substring test builds on lower_unicode, while
 * the validity check, the trimming and the splitting decode the bytes themselves with ICU's
 * macros, which yield a negative code point for an ill-formed sequence. Offsets stay in bytes, and
 * text is cut only at the boundaries the decoder reports.
 */
#include "ui/text_match.h"

#include <algorithm>
#include <charconv>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ui {

std::string lower_unicode(std::string_view text)
{
    // Most names and paths are ASCII: they skip the Unicode machinery.
    bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // The result can be longer in bytes than the input: U+0130, two bytes, becomes "i" plus
    // U+0307, three bytes.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool lower_contains(std::string_view text, std::string_view lower_query)
{
    if (lower_query.empty())
        return true;
    return lower_unicode(text).find(lower_query) != std::string::npos;
}

namespace {

bool is_white_space(UChar32 c)
{
    // A negative value marks ill-formed bytes; they count as text, so trimming stops at them and
    // splitting keeps them.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string_view trim_unicode(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        // Decodes ahead on a copy, so start moves past a character only once it has proved to be
        // white space.
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (!is_white_space(c))
            break;
        start = next;
    }
    int32_t end = length;
    // All-white text has already brought start to the end, so this loop is skipped and the view is
    // empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (!is_white_space(c))
            break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

std::vector<std::string> split_unicode_whitespace(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string current;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (is_white_space(c)) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next piece
            // is gathered.
            current.clear();
            continue;
        }
        current.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // Just one plus was dropped: "+42" goes on as 42, while "++42" and a lone "+" end here.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With digits alone left, this catches overflow: 18446744073709551616 is reported as out of
    // range.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace ui
