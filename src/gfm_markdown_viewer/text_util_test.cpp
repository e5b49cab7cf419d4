#include "gfm_markdown_viewer/text_util.h"

#include <gtest/gtest.h>

namespace gfm_markdown_viewer {
namespace {

TEST(TextUtil, TrimsUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(trim_unicode("\xE3\x80\x80 \t a b\xC2\xA0\n"), "a b");
    EXPECT_EQ(trim_unicode("\xC3\xA9 "), "\xC3\xA9");
    EXPECT_EQ(trim_unicode(" \x80"), "\x80") << "an invalid byte is not white space";
    EXPECT_EQ(trim_unicode(" \xE2\x80"), "\xE2\x80") << "a cut character is not white space";
    EXPECT_EQ(trim_unicode("   "), "");
}

TEST(TextUtil, CaseInsensitiveSearch)
{
    EXPECT_EQ(find_ignoring_ascii_case("a <DeTaIls> <details>", "<details"), 2u);
    EXPECT_EQ(find_ignoring_ascii_case("a <details>", "<details", 3), std::string_view::npos);
    EXPECT_EQ(find_ignoring_ascii_case("<detail", "<details"), std::string_view::npos);
}

} // namespace
} // namespace gfm_markdown_viewer
