#include "platform/unicode/utf8.h"

#include <gtest/gtest.h>

namespace platform::unicode {
namespace {

TEST(DecodeUtf8, IllFormedSequencesCoverTheirMaximalSubpart)
{
    struct Case {
        std::string bytes;
        Decoded expected;
    };
    const Case cases[] = {
        { "a", { U'a', 1, true } },
        { "\xC3\xA9", { 0xE9, 2, true } },
        { "\xE2\x82\xAC", { 0x20AC, 3, true } },
        { "\xF0\x9F\x98\x80", { 0x1F600, 4, true } },
        { "\xE2\x82", { kReplacementCharacter, 2, false } }, // cut short
        { "\xF0\x9F\x98x", { kReplacementCharacter, 3, false } },
        { "\x80", { kReplacementCharacter, 1, false } }, // continuation without lead
        { "\xC0\x80", { kReplacementCharacter, 1, false } }, // overlong
        { "\xE0\x80\x80", { kReplacementCharacter, 1, false } },
        { "\xED\xA0\x80", { kReplacementCharacter, 1, false } }, // surrogate
        { "\xF4\x90\x80\x80", { kReplacementCharacter, 1, false } }, // past U+10FFFF
        { "\xFF", { kReplacementCharacter, 1, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_utf8(c.bytes, 0), c.expected) << testing::PrintToString(c.bytes);
}

TEST(Utf8Lossy, ReplacesEachIllFormedSequenceOnce)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        { "", "" },
        { "plain \xC3\xA9", "plain \xC3\xA9" },
        { "a\xE2\x82z", "a\xEF\xBF\xBDz" },
        { "\xF0\x9F\x98", "\xEF\xBF\xBD" },
        { "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xED\xA0\x80!", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << testing::PrintToString(c.bytes);
    }
}

TEST(AppendUtf8, EncodesScalarValuesAndReplacesTheRest)
{
    std::string out;
    for (char32_t c : { U'a', char32_t { 0xE9 }, char32_t { 0x20AC }, char32_t { 0x1F600 }, char32_t { 0xD800 },
             char32_t { 0x110000 } })
        append_utf8(out, c);
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceButNotIllFormedBytes)
{
    struct Case {
        std::string text;
        std::string start;
        std::string end;
    };
    const Case cases[] = {
        { "", "", "" },
        { " \t\n", "", "" },
        // NEL, no-break space, ideographic space, line separator.
        { "\xC2\x85\xC2\xA0"
          "a b\xE3\x80\x80\xE2\x80\xA8",
            "a b\xE3\x80\x80\xE2\x80\xA8",
            "\xC2\x85\xC2\xA0"
            "a b" },
        // Zero-width space and the byte order mark are not white space.
        { "\xE2\x80\x8B"
          "a\xEF\xBB\xBF",
            "\xE2\x80\x8B"
            "a\xEF\xBB\xBF",
            "\xE2\x80\x8B"
            "a\xEF\xBB\xBF" },
        { "\xFF a \xE2\x80", "\xFF a \xE2\x80", "\xFF a \xE2\x80" },
        { " \x80", "\x80", " \x80" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space_start(c.text), c.start) << testing::PrintToString(c.text);
        EXPECT_EQ(trim_white_space_end(c.text), c.end) << testing::PrintToString(c.text);
        EXPECT_EQ(trim_white_space(c.text), trim_white_space_end(trim_white_space_start(c.text)));
    }
}

} // namespace
} // namespace platform::unicode
