/*
 * Finds response headers by name, ignoring ASCII case without the locale, so other bytes must
 * match exactly.
 */
#include "platform/http/response.h"

#include <algorithm>

namespace platform::http {

namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool header_name_equals(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<std::string_view> Response::header(std::string_view name) const
{
    for (const auto& header : headers) {
        // The result is a view into `headers`: changing or destroying them leaves it dangling.
        if (header_name_equals(header.name, name))
            return header.value;
    }
    return std::nullopt;
}

} // namespace platform::http
