/*
 * Turns text carried by terminal control strings into values: colour specifications into 8-bit
 * RGB, Base64 into bytes. The functions keep no state, and one bad character makes the whole
 * result absent rather than partial. Both colour notations share one hex parser but bring their
 * digits to 8 bits differently.
 */
#include "terminal/core/osc.h"

#include <cstdint>

namespace terminal::core {

namespace {

std::optional<unsigned> parse_hex(std::string_view digits)
{
    if (digits.empty() || digits.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= unsigned(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// A channel of `digits` hex digits scaled to 8 bits.
std::optional<std::uint8_t> channel(std::string_view digits)
{
    const auto value = parse_hex(digits);
    if (!value)
        return std::nullopt;
    // parse_hex has let through 1 to 4 digits only, so max is never zero and the product fits 32
    // bits. Adding max / 2 rounds to nearest: "8" gives (8 * 255 + 7) / 15 = 136, and "f" gives
    // 255.
    const unsigned max = (1u << (4 * digits.size())) - 1;
    return std::uint8_t((*value * 255 + max / 2) / max);
}

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::optional<Rgb> parse_x11_color(std::string_view text)
{
    if (text.starts_with("rgb:")) {
        text.remove_prefix(4);
        const auto first = text.find('/');
        // A missing first slash carries over as npos, so one test covers both. A third slash lands
        // in the blue digits, where parse_hex refuses it.
        const auto second = first == std::string_view::npos ? first : text.find('/', first + 1);
        if (second == std::string_view::npos)
            return std::nullopt;
        const auto r = channel(text.substr(0, first));
        const auto g = channel(text.substr(first + 1, second - first - 1));
        const auto b = channel(text.substr(second + 1));
        if (!r || !g || !b)
            return std::nullopt;
        return Rgb { *r, *g, *b };
    }
    if (text.starts_with('#')) {
        text.remove_prefix(1);
        if (text.empty() || text.size() % 3 != 0 || text.size() > 12)
            return std::nullopt;
        const std::size_t width = text.size() / 3;
        // "#RGB" means the high digits, not a scaled value.
        auto high_byte = [&](std::string_view digits) -> std::optional<std::uint8_t> {
            const auto value = parse_hex(digits);
            if (!value)
                return std::nullopt;
            // Width 1 needs its own case because width - 2 is unsigned and would wrap. "f" becomes
            // 0xf0, "abc" becomes 0xab.
            return std::uint8_t(width == 1 ? *value << 4 : *value >> (4 * (width - 2)));
        };
        const auto r = high_byte(text.substr(0, width));
        const auto g = high_byte(text.substr(width, width));
        const auto b = high_byte(text.substr(2 * width, width));
        if (!r || !g || !b)
            return std::nullopt;
        return Rgb { *r, *g, *b };
    }
    return std::nullopt;
}

std::optional<std::string> decode_base64(std::string_view text)
{
    // Only trailing padding is dropped; a '=' further in fails as an unknown character.
    while (text.ends_with('='))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = base64_value(c);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | std::uint32_t(value);
        bits += 6;
        // At most 6 bits are left over from earlier characters, so one byte at most comes out per
        // character. "TWE" holds 18 bits: "M" after the second character, "a" after the third, and
        // the last 2 bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xff);
        }
    }
    return out;
}

} // namespace terminal::core
