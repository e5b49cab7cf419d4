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

// Bad bytes read as everywhere else: one character per maximal ill-formed part, so a cut
// character is one unknown character, not one per byte.
TEST(TextUtil, CountsAnIllFormedSequenceAsOneCharacter)
{
    EXPECT_EQ(count_chars("a\xE2\x82z"), 3u);
    EXPECT_EQ(count_chars("\xED\xA0\x80"), 3u) << "a surrogate's bytes start no valid character";
}

TEST(TextUtil, CaseInsensitiveSearch)
{
    EXPECT_EQ(find_ignoring_ascii_case("a <DeTaIls> <details>", "<details"), 2u);
    EXPECT_EQ(find_ignoring_ascii_case("a <details>", "<details", 3), std::string_view::npos);
    EXPECT_EQ(find_ignoring_ascii_case("<detail", "<details"), std::string_view::npos);
}

} // namespace
} // namespace gfm_markdown_viewer
