#pragma once

#include "platform/unicode/utf8.h"

#include <string>
#include <string_view>

namespace terminal::core {

// Appends the UTF-8 form of `text`; invalid code points become U+FFFD.
inline void append_utf8(std::string& out, std::u32string_view text)
{
    for (char32_t c : text)
        platform::unicode::append_utf8(out, c);
}

} // namespace terminal::core
