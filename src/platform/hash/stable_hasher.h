#pragma once

// Stable 64-bit hashing for cache keys, content fingerprints and element ids: SipHash-1-3
// with both keys zero. The value depends only on the bytes fed, never on the process,
// the platform or the build, so it may name files and survive restarts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::hash {

// Streaming hasher. Feed values in a fixed order, then read `finish()`; feeding more
// after `finish()` continues the same stream.
class StableHasher {
public:
    // Raw bytes, with no terminator.
    void write_bytes(std::string_view bytes);
    // A text: its bytes followed by one 0xFF byte, so that ("ab", "c") and ("a", "bc")
    // hash differently.
    void write_text(std::string_view text);
    void write_u8(std::uint8_t value);
    // Eight bytes, little-endian.
    void write_u64(std::uint64_t value);

    [[nodiscard]] std::uint64_t finish() const;

private:
    void compress(std::uint64_t block);

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0; // pending bytes, little-endian
    std::size_t tail_length_ = 0; // 0..7
    std::uint64_t length_ = 0; // total bytes fed
};

// The hash of one text fed with `write_text`.
[[nodiscard]] std::uint64_t hash_text(std::string_view text);

// Lower-case hexadecimal without leading zeros ("0" for zero).
[[nodiscard]] std::string to_hex(std::uint64_t value);

} // namespace platform::hash
