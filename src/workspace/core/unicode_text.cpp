#include "workspace/core/unicode_text.h"

#include "platform/unicode/utf8.h"

namespace workspace {

bool is_valid_utf8(std::string_view text)
{
    return platform::unicode::is_valid_utf8(text);
}

std::string to_utf8_lossy(std::string_view bytes)
{
    return platform::unicode::to_utf8_lossy(bytes);
}

std::string_view trim_unicode_whitespace(std::string_view text)
{
    return platform::unicode::trim_white_space(text);
}

std::string ascii_lowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace workspace
