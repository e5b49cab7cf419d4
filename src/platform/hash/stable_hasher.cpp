/*
 * Computes SipHash-1-3 over a byte stream that may arrive in pieces. Every write ends in
 * `write_bytes`, which mixes whole 8-byte words into the four state words and keeps up to seven
 * left-over bytes for the next call. `finish` works on copies, so the stream can go on afterwards.
 */
#include "platform/hash/stable_hasher.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace platform::hash {
namespace {

// Each statement uses results of the ones before it, so their order is part of the hash.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3)
{
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

} // namespace

void StableHasher::compress(std::uint64_t block)
{
    // The block goes into v3 before the round and into v0 after it; the single round is the 1 in
    // SipHash-1-3.
    v3_ ^= block;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= block;
}

void StableHasher::write_bytes(std::string_view bytes)
{
    length_ += bytes.size();
    std::size_t i = 0;
    // Fill the pending word first, then take whole words straight from the input.
    while (tail_length_ != 0 && i < bytes.size()) {
        // The first pending byte takes the lowest bits: "ab" leaves 0x6261.
        tail_ |= std::uint64_t(static_cast<unsigned char>(bytes[i++])) << (8 * tail_length_);
        if (++tail_length_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_length_ = 0;
        }
    }
    // Input is left here only when no bytes are pending, so words keep to 8-byte steps of the
    // whole stream, however the writes were split.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // Words are defined as little-endian, so a big-endian machine swaps them to get the same
        // hash.
        if constexpr (std::endian::native == std::endian::big)
            word = std::byteswap(word);
        compress(word);
    }
    // At most seven bytes remain, so the tail cannot fill up here.
    for (; i < bytes.size(); ++i)
        tail_ |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * tail_length_++);
}

void StableHasher::write_text(std::string_view text)
{
    write_bytes(text);
    write_u8(0xFF);
}

void StableHasher::write_u8(std::uint8_t value)
{
    const char byte = static_cast<char>(value);
    write_bytes(std::string_view(&byte, 1));
}

void StableHasher::write_u64(std::uint64_t value)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    write_bytes(std::string_view(bytes, 8));
}

std::uint64_t StableHasher::finish() const
{
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The tail uses at most the low 56 bits, and the top byte takes the length modulo 256: "abc"
    // gives 0x0300000000636261.
    const std::uint64_t last = tail_ | (length_ << 56);
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i)
        sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t hash_text(std::string_view text)
{
    StableHasher hasher;
    hasher.write_text(text);
    return hasher.finish();
}

std::string to_hex(std::uint64_t value)
{
    // Sixteen digits hold any 64-bit value. No terminator is written, so the string is built from
    // the range.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::string(digits, end);
}

} // namespace platform::hash
