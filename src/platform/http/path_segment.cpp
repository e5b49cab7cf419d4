/*
 * Percent-encodes text for URL paths and decodes it again. encode_path_segment sends each byte
 * outside the unreserved set through append_encoded, encode_path_keeping_slashes runs it on each
 * piece between slashes, and decode_percent_escapes turns escapes back with hex_value. The work is
 * on bytes, not characters, and a malformed escape passes through unchanged instead of failing.
 */
#include "platform/http/path_segment.h"

#include <optional>

namespace platform::http {
namespace {

bool is_unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

bool only_dots(std::string_view text)
{
    return !text.empty() && text.find_first_not_of('.') == std::string_view::npos;
}

void append_encoded(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    // 0xC3 splits into 12 and 3, giving "%C3". The unsigned type keeps bytes above 0x7F from
    // producing a negative index.
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

std::optional<int> hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

} // namespace

std::string encode_path_segment(std::string_view value)
{
    std::string out;
    // "." and ".." would be resolved away by URL normalisation and address another path.
    bool encode_dots = only_dots(value);
    for (unsigned char c : value) {
        if (is_unreserved(c) && !(encode_dots && c == '.'))
            out += static_cast<char>(c);
        else
            append_encoded(out, c);
    }
    return out;
}

std::string encode_path_keeping_slashes(std::string_view value)
{
    std::string out;
    for (;;) {
        auto slash = value.find('/');
        // Without a slash, substr gets npos and yields the rest. Empty pieces are kept, so "a//b"
        // stays as it is.
        out += encode_path_segment(value.substr(0, slash));
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        value.remove_prefix(slash + 1);
    }
}

std::string decode_percent_escapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = hex_value(text[i + 1]);
            auto low = hex_value(text[i + 2]);
            if (high && low) {
                out += static_cast<char>((*high << 4) | *low);
                // The loop's own ++i passes the third character. Decoded output is not scanned
                // again, so "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace platform::http
