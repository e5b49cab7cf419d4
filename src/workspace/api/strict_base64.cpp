/*
 * Decodes Base64 text to bytes in a single pass. The length is checked first, then the trailing
 * padding is measured, then each remaining character is looked up in a table built at compile time
 * and its six bits are shifted into a buffer that gives up a byte once eight are pending. Bits
 * left over at the end are tested last.
 */
#include "workspace/api/strict_base64.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace workspace::api {

namespace {

constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> make_decode_table()
{
    std::array<std::int8_t, 256> table {};
    // Zero is the value of "A", so unused entries need a marker of their own.
    table.fill(kInvalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecode = make_decode_table();

std::string describe(char c)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f)
        return fmt::format("'{}'", c);
    return fmt::format("byte 0x{:02x}", byte);
}

} // namespace

Result<std::string> decode_base64_strict(std::string_view text)
{
    if (text.size() % 4 != 0)
        return platform::fail(fmt::format("invalid base64: length {} is not a multiple of 4", text.size()));

    // Only the last two characters can count as padding. An "=" further left stays among the
    // symbols and fails the table lookup, as at offset 1 of "Z===".
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::size_t symbols = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        std::int8_t value = kDecode[static_cast<unsigned char>(text[i])];
        if (value == kInvalid)
            return platform::fail(fmt::format("invalid base64: {} at offset {}", describe(text[i]), i));
        // For "Zg==", 25 and 32 make twelve bits: 0x66 ("f") goes out and four zero bits remain.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // With one "=" the last symbol carries 2 unused bits, with two "=" 4; they must be zero
    // so that no two texts decode to the same bytes.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return platform::fail(fmt::format("invalid base64: nonzero unused bits at offset {}", symbols - 1));
    return out;
}

} // namespace workspace::api
