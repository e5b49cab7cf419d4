#include "git/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace git {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is invalid; `invalid_len`
// then receives the length of its maximal invalid prefix (at least 1).
size_t valid_sequence_length(std::string_view s, size_t pos, size_t& invalid_len)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos);
    invalid_len = 1;
    if (lead < 0x80)
        return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (pos + k >= s.size())
            return 0;
        unsigned char c = byte(pos + k);
        unsigned char min = k == 1 ? lo : 0x80;
        unsigned char max = k == 1 ? hi : 0xBF;
        if (c < min || c > max)
            return 0;
        invalid_len = k + 1;
    }
    return need + 1;
}

char32_t decode_at(std::string_view s, size_t pos, size_t& len)
{
    size_t invalid_len = 0;
    if (valid_sequence_length(s, pos, invalid_len) == 0) {
        // Invalid or truncated bytes count as one character that is not white space.
        len = 1;
        return 0xFFFD;
    }
    auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
    char32_t lead = b(0);
    if (lead < 0x80) {
        len = 1;
        return lead;
    }
    if (lead < 0xE0) {
        len = 2;
        return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (lead < 0xF0) {
        len = 3;
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    len = 4;
    return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Start of the last code point of the valid UTF-8 text before `end`.
size_t previous_start(std::string_view s, size_t end)
{
    size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t invalid_len = 0;
        size_t len = valid_sequence_length(bytes, pos, invalid_len);
        if (len == 0)
            return false;
        pos += len;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes)
{
    std::string out;
    size_t pos = 0;
    size_t clean_from = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        size_t invalid_len = 0;
        size_t len = valid_sequence_length(bytes, pos, invalid_len);
        if (len > 0) {
            pos += len;
            continue;
        }
        if (out.empty())
            out.reserve(bytes.size() + 8);
        out.append(bytes.substr(clean_from, pos - clean_from));
        out.append(kReplacement);
        pos += invalid_len;
        clean_from = pos;
    }
    if (clean_from == 0)
        return std::string(bytes);
    out.append(bytes.substr(clean_from));
    return out;
}

bool is_unicode_whitespace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_start_unicode(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len = 1;
        if (!is_unicode_whitespace(decode_at(text, pos, len)))
            break;
        pos += len;
    }
    return text.substr(pos);
}

std::string_view trim_unicode(std::string_view text)
{
    text = trim_start_unicode(text);
    size_t end = text.size();
    while (end > 0) {
        size_t start = previous_start(text, end);
        size_t len = 1;
        if (!is_unicode_whitespace(decode_at(text, start, len)))
            break;
        end = start;
    }
    return text.substr(0, end);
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
