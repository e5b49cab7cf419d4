/*
 * Forwards UTF-8 validation and lossy decoding to the platform's Unicode helpers, adding no rules.
 */
#include "git/text.h"

#include "platform/unicode/utf8.h"

namespace git {

bool is_valid_utf8(std::string_view bytes)
{
    return platform::unicode::is_valid_utf8(bytes);
}

std::string decode_lossy(std::string_view bytes)
{
    return platform::unicode::to_utf8_lossy(bytes);
}

} // namespace git
