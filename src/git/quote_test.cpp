#include "git/quote.h"
#include "git/text.h"

#include <gtest/gtest.h>

TEST(Quote, EscapesWhatWouldBeInvisibleOrAmbiguous)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        { "/tmp/repo", "\"/tmp/repo\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "tab\there\nline\r", "\"tab\\there\\nline\\r\"" },
        { std::string("nul\0x", 5), "\"nul\\0x\"" },
        { "bell\x07", "\"bell\\u{7}\"" },
        { "caf\xC3\xA9", "\"caf\xC3\xA9\"" },
        { "bad\xFF\xC3", "\"bad\\xFF\\xC3\"" },
        { "trailing space ", "\"trailing space \"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(git::quote(c.input), c.expected) << c.input;
}

TEST(Text, DecodeLossyReplacesEachInvalidSequenceOnce)
{
    EXPECT_EQ(git::decode_lossy("plain"), "plain");
    EXPECT_EQ(git::decode_lossy("a\xFF"
                                "b"),
        "a\xEF\xBF\xBD"
        "b");
    // A truncated three-byte sequence is one maximal invalid part.
    EXPECT_EQ(git::decode_lossy("x\xE2\x82y"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(git::decode_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Text, TrimAndLowerFollowUnicode)
{
    EXPECT_EQ(git::trim_unicode("\xE3\x80\x80 \t text \n\xC2\x85"), "text");
    EXPECT_EQ(git::trim_start_unicode("\xC2\xA0x "), "x ");
    // Truncated sequences stop the trimming instead of being read past their end.
    EXPECT_EQ(git::trim_start_unicode(" \xF0"), "\xF0");
    EXPECT_EQ(git::trim_unicode("\xE2\x80 "), "\xE2\x80");
    // A stray continuation byte after white space is kept, and keeps that space too.
    EXPECT_EQ(git::trim_unicode("text \xC2\xA0\x80"), "text \xC2\xA0\x80");
    EXPECT_EQ(git::to_lower_unicode("\xC3\x84PFEL \xCE\xA3"), "\xC3\xA4pfel \xCF\x83");
}
