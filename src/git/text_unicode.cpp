// Apart from the UTF-8 helpers: white space and lower-casing need ICU's tables, so a
// program that does neither (the history read as a process of its own) does not load it.

#include "git/text.h"

#include "platform/unicode/utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace git {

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
