/*
 * Checks the strict decoder from both sides: canonical texts must give exact bytes, and malformed
 * ones must fail with a message containing the expected reason and position. Both tests run a
 * table of pairs through the same function.
 */
#include "workspace/api/strict_base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace workspace::api {
namespace {

TEST(DecodeBase64Strict, DecodesCanonicalTexts)
{
    // The row with a leading zero byte gives its length explicitly, since a plain literal would
    // end at that byte.
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "", "" },
        { "Zg==", "f" },
        { "Zm8=", "fo" },
        { "Zm9v", "foo" },
        { "Zm9vYmFy", "foobar" },
        { "+/+/", "\xfb\xff\xbf" },
        { "AAE=", std::string_view("\0\1", 2) },
    };
    for (auto [text, bytes] : cases) {
        auto decoded = decode_base64_strict(text);
        ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error().to_string();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(DecodeBase64Strict, RejectsEveryNonCanonicalForm)
{
    // Rows that expect a character or bit error have a length divisible by four, because the
    // length check comes first and would hide the later ones.
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "Zm9v\nYmF", "byte 0x0a at offset 4" },
        { "Zm 9", "byte 0x20 at offset 2" },
        { " Zm9vYmE", "byte 0x20 at offset 0" },
        { "Zg", "length 2" },
        { "Zm8", "length 3" },
        { "Z===", "'=' at offset 1" },
        { "Zg=a", "'=' at offset 2" },
        { "Zg==Zg==", "'=' at offset 2" },
        { "Zh==", "nonzero unused bits at offset 1" },
        { "Zm9=", "nonzero unused bits at offset 2" },
        { "-_-_", "'-' at offset 0" },
        { "Zm\xC3\xA4", "byte 0xc3 at offset 2" },
        { "====", "'=' at offset 0" },
        { "Zm9vY", "length 5" },
    };
    for (auto [text, error] : cases) {
        auto decoded = decode_base64_strict(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_THAT(decoded.error().to_string(), ::testing::HasSubstr(error)) << text;
    }
}

} // namespace
} // namespace workspace::api
