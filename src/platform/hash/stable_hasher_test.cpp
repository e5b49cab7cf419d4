/*
 * Pins the hash to fixed values and checks that the ways of feeding it agree. Most tests compare
 * against one single raw write of the same bytes, so the reference values underpin the others.
 */
#include "platform/hash/stable_hasher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using platform::hash::StableHasher;

namespace {

std::uint64_t hash_bytes(std::string_view bytes)
{
    StableHasher hasher;
    hasher.write_bytes(bytes);
    return hasher.finish();
}

// The end is excluded: 15 gives the bytes 0 to 14.
std::string bytes_0_to(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>(i));
    return out;
}

} // namespace

// Reference values of SipHash-1-3 with zero keys, from an independent implementation.
TEST(StableHasher, MatchesReferenceValues)
{
    struct Case {
        std::string input;
        std::uint64_t expected;
    };
    // The lengths reach different paths: "a" and "abc" stay in the tail, eight bytes make one word
    // with an empty tail, and 15 make a word and a full seven-byte tail. The last has 1001 bytes,
    // so its length no longer fits the one byte kept of it.
    const Case cases[] = {
        { "a", 0x407448d2b89b1813ULL },
        { "abc", 0xc03bc3a0042630f2ULL },
        { "abcdefgh", 0x3f7b849c0b8e35eaULL },
        { bytes_0_to(15), 0xf30eb725bb91c9eaULL },
        { std::string(1000, 'x') + "\xff", 0x3327a3f3e3de2491ULL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hash_bytes(c.input), c.expected) << c.input.size() << " bytes";
}

TEST(StableHasher, TextIsItsBytesThenFF)
{
    EXPECT_EQ(platform::hash::hash_text("hello"), 0xe037876b880b8ed9ULL);

    StableHasher ab_c, a_bc;
    ab_c.write_text("ab");
    ab_c.write_text("c");
    a_bc.write_text("a");
    a_bc.write_text("bc");
    EXPECT_NE(ab_c.finish(), a_bc.finish());
}

TEST(StableHasher, SplitWritesEqualOneWrite)
{
    const std::string data = bytes_0_to(40);
    // Cuts at 0 and 40 make one write empty. A cut at 3 leaves three bytes pending; the second
    // write adds five to complete that word, then takes four whole words.
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        StableHasher split;
        split.write_bytes(std::string_view(data).substr(0, cut));
        split.write_bytes(std::string_view(data).substr(cut));
        EXPECT_EQ(split.finish(), hash_bytes(data)) << "cut at " << cut;
    }
}

TEST(StableHasher, U64IsEightLittleEndianBytes)
{
    StableHasher word;
    word.write_u64(0x0706050403020100ULL);
    EXPECT_EQ(word.finish(), hash_bytes(bytes_0_to(8)));
}

TEST(StableHasher, HexHasNoLeadingZeros)
{
    EXPECT_EQ(platform::hash::to_hex(0), "0");
    EXPECT_EQ(platform::hash::to_hex(0x0abcULL), "abc");
    // Uses all sixteen digits of the buffer.
    EXPECT_EQ(platform::hash::to_hex(0xFFFFFFFFFFFFFFFFULL), "ffffffffffffffff");
}
