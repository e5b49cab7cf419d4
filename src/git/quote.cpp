#include "git/quote.h"

#include <fmt/format.h>

namespace git {
namespace {

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Decodes one valid UTF-8 sequence at `pos`; returns 0 for an invalid one.
size_t decode(std::string_view s, size_t pos, char32_t& out)
{
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = b(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    size_t need = lead >= 0xC2 && lead <= 0xDF ? 1
        : lead >= 0xE0 && lead <= 0xEF         ? 2
        : lead >= 0xF0 && lead <= 0xF4         ? 3
                                               : 0;
    if (need == 0)
        return 0;
    char32_t value = lead & (0x3F >> need);
    for (size_t k = 1; k <= need; ++k) {
        if (pos + k >= s.size())
            return 0;
        unsigned char c = b(pos + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = { 0, 0x80, 0x800, 0x10000 };
    if (value < kMin[need] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return need + 1;
}

} // namespace

std::string quote(std::string_view bytes)
{
    std::string out = "\"";
    size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t c = 0;
        size_t len = decode(bytes, pos, c);
        if (len == 0) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[pos]));
            ++pos;
            continue;
        }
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
