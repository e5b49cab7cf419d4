#include "git/text.h"

#include "platform/unicode/utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace git {

bool is_valid_utf8(std::string_view bytes)
{
    return platform::unicode::is_valid_utf8(bytes);
}

std::string decode_lossy(std::string_view bytes)
{
    return platform::unicode::to_utf8_lossy(bytes);
}

bool is_unicode_whitespace(char32_t c)
{
    return platform::unicode::is_white_space(c);
}

std::string_view trim_start_unicode(std::string_view text)
{
    return platform::unicode::trim_white_space_start(text);
}

std::string_view trim_unicode(std::string_view text)
{
    return platform::unicode::trim_white_space(text);
}

std::string to_lower_unicode(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace git
