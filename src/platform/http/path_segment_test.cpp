/*
 * Checks the path encoders and the decoder against tables of exact results; each encoding in the
 * first table must also decode back to its value.
 */
#include "platform/http/path_segment.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::http {
namespace {

TEST(PathSegment, EncodesEverythingThatCouldChangeThePath)
{
    struct Case {
        std::string value;
        std::string encoded;
    };
    // Dots are escaped only when they are the whole segment, so "a..b" stays; the two UTF-8 bytes
    // of "é" are escaped one by one.
    const Case cases[] = {
        { "octo-cat_1.2~x", "octo-cat_1.2~x" },
        { "a/b", "a%2Fb" },
        { "a b?c#d%", "a%20b%3Fc%23d%25" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "a..b", "a..b" },
        { "\xC3\xA9", "%C3%A9" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_path_segment(c.value), c.encoded) << c.value;
        EXPECT_EQ(decode_percent_escapes(c.encoded), c.value) << c.encoded;
    }
    EXPECT_EQ(encode_path_keeping_slashes("feature/a b/.."), "feature/a%20b/%2E%2E");
}

TEST(PathSegment, DecodingLeavesBrokenEscapesAlone)
{
    struct Case {
        std::string text;
        std::string decoded;
    };
    // In "%%41" the first "%" lacks two hex digits and is copied, then the second starts a valid
    // escape.
    const Case cases[] = {
        { "%", "%" },
        { "%4", "%4" },
        { "a%zz", "a%zz" },
        { "%41%4a%4A", "AJJ" },
        { "100%", "100%" },
        { "%%41", "%A" },
        { "%00", std::string(1, '\0') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_percent_escapes(c.text), c.decoded) << c.text;
}

} // namespace
} // namespace platform::http
