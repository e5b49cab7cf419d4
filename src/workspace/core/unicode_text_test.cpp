#include "workspace/core/unicode_text.h"

#include <gtest/gtest.h>

namespace {

using namespace workspace;

TEST(UnicodeText, ValidityRejectsIllFormedSequences)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        { "plain", true },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", true },
        { "\xC3", false }, // truncated
        { "\xC0\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "a\xFF", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(UnicodeText, LossyConversionReplacesEachBadSequenceOnce)
{
    EXPECT_EQ(to_utf8_lossy("ok"), "ok");
    EXPECT_EQ(to_utf8_lossy("a\xFF"
                            "b"),
        "a\xEF\xBF\xBD"
        "b");
    // A truncated three-byte sequence is one replacement, not two.
    EXPECT_EQ(to_utf8_lossy("\xE2\x82"
                            "x"),
        "\xEF\xBF\xBD"
        "x");
}

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trim_unicode_whitespace(" \t\u00A0dev\u3000\n"), "dev");
    EXPECT_EQ(trim_unicode_whitespace("\u2003"), "");
    EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
    // U+200B ZERO WIDTH SPACE is not White_Space.
    EXPECT_EQ(trim_unicode_whitespace("\u200Bx"), "\u200Bx");
    EXPECT_EQ(trim_unicode_whitespace(" \xFF "), "\xFF");
}

} // namespace
