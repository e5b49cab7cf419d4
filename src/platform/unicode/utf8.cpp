#include "platform/unicode/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace platform::unicode {

Decoded decode_utf8(std::string_view text, std::size_t pos)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
    // A character is at most four bytes: a window keeps ICU's 32-bit indices in range.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - pos, 4));
    std::int32_t read = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, read, length, c);
    if (c < 0)
        return { kReplacementCharacter, static_cast<std::size_t>(read), false };
    return { static_cast<char32_t>(c), static_cast<std::size_t>(read), true };
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII runs skip the decoder.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const auto decoded = decode_utf8(text, pos);
        if (!decoded.valid)
            return false;
        pos += decoded.length;
    }
    return true;
}

void append_utf8_lossy(std::string& out, std::string_view bytes)
{
    std::size_t clean = 0; // start of the run not yet copied
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const auto decoded = decode_utf8(bytes, pos);
        if (!decoded.valid) {
            out.append(bytes.substr(clean, pos - clean));
            out.append(kReplacementUtf8);
            clean = pos + decoded.length;
        }
        pos += decoded.length;
    }
    out.append(bytes.substr(clean));
}

std::string to_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    append_utf8_lossy(out, bytes);
    return out;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        code_point = kReplacementCharacter;
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(code_point));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

} // namespace platform::unicode
