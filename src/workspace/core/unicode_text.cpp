#include "workspace/core/unicode_text.h"

#include <cstdint>

namespace workspace {
namespace {

struct Decoded {
    char32_t code_point = 0;
    size_t length = 1; // bytes consumed; for an ill-formed sequence, its maximal valid prefix
    bool valid = false;
};

Decoded decode_at(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead < 0x80)
        return { lead, 1, true };

    size_t needed = 0;
    char32_t value = 0;
    uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }

    size_t length = 1;
    for (size_t k = 0; k < needed; ++k) {
        size_t i = at + 1 + k;
        if (i >= text.size())
            return { 0, length, false };
        uint8_t next = byte(i);
        uint8_t lo = k == 0 ? low : 0x80;
        uint8_t hi = k == 0 ? high : 0xBF;
        if (next < lo || next > hi)
            return { 0, length, false };
        value = (value << 6) | (next & 0x3F);
        ++length;
    }
    return { value, length, true };
}

bool is_unicode_whitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the character that ends just before `end`, or `end` when it is not a
// well-formed character.
size_t start_of_last_character(std::string_view text, size_t end)
{
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        Decoded d = decode_at(text, at);
        if (!d.valid)
            return false;
        at += d.length;
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        Decoded d = decode_at(bytes, at);
        if (d.valid)
            out.append(bytes.substr(at, d.length));
        else
            out.append("\xEF\xBF\xBD");
        at += d.length;
    }
    return out;
}

std::string_view trim_unicode_whitespace(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decode_at(text, begin);
        if (!d.valid || !is_unicode_whitespace(d.code_point))
            break;
        begin += d.length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = start_of_last_character(text, end);
        if (start < begin)
            break;
        Decoded d = decode_at(text, start);
        if (!d.valid || start + d.length != end || !is_unicode_whitespace(d.code_point))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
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
