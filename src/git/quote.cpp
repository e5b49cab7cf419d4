/*
 * Builds the quoted text in one pass: each step decodes the UTF-8 sequence at `pos`, appends it
 * escaped or as it stands, and moves past it.
 */
#include "git/quote.h"

#include "platform/unicode/utf8.h"

#include <fmt/format.h>

namespace git {
namespace {

// Covers U+0000 to U+001F, and U+007F to U+009F. It takes a code point because U+0080 and above
// need two bytes in UTF-8, so a test on single bytes would miss them.
bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::string quote(std::string_view bytes)
{
    std::string out = "\"";
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto decoded = platform::unicode::decode_utf8(bytes, pos);
        if (!decoded.valid) {
            // Byte by byte, so that every byte of a bad sequence is shown.
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[pos]));
            ++pos;
            continue;
        }
        const char32_t c = decoded.code_point;
        const size_t len = decoded.length;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (is_control(c))
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            else
                out.append(bytes.substr(pos, len));
        }
        pos += len;
    }
    out += '"';
    return out;
}

} // namespace git
