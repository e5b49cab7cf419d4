/*
 * Pins down the word diff by exact byte ranges, working up from its parts to whole line pairs. The
 * token tests look at text alone. The line-pair table runs cleaned lines through
 * `word_diff_ranges` and compares both sides with half-open ranges. Two further tests cover the
 * length limit and the joining of ranges.
 */
#include "editor/word_diff.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using Ranges = std::vector<ByteRange>;

// Drops the byte ranges, so the token cases state only where the cuts fall.
std::vector<std::string> texts(const std::vector<WordToken>& tokens)
{
    std::vector<std::string> out;
    for (const auto& token : tokens)
        out.push_back(token.text);
    return out;
}

TEST(WordTokens, CutsSegmentsIntoSubWords)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases {
        { "fooBar", { "foo", "Bar" } },
        { "XMLParser", { "XML", "Parser" } },
        { "foo_bar", { "foo", "_", "bar" } },
        { "abc123def", { "abc", "123", "def" } },
        { "a  b", { "a", "b" } },
        { "größeMaß", { "größe", "Maß" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(word_tokens(c.text, false)), c.tokens) << c.text;
    EXPECT_EQ(texts(word_tokens("a  b", true)), (std::vector<std::string> { "a", "  ", "b" }));
}

TEST(WordDiffRanges, MarksChangedWordsOfLinePairs)
{
    struct Case {
        std::string name, old_text, new_text;
        Ranges old_ranges, new_ranges;
    };
    // In "a b" against "b a" only one word can be matched in order; the expected marks keep "a"
    // and mark "b" on both sides, at byte 2 and byte 0. In "fooBar_x" the tokens [3,6), [6,7) and
    // [7,8) touch and become [3,8), whereas the skipped blanks around "y" keep [2,3) and [6,7)
    // apart.
    const std::vector<Case> cases {
        { "identical", "same text", "same text", {}, {} },
        { "changed sub-word", "fooBar", "fooBaz", { { 3, 6 } }, { { 3, 6 } } },
        { "white space only", "a b", "a  b", { { 1, 2 } }, { { 1, 3 } } },
        { "tie steps back on the old side", "a b", "b a", { { 2, 3 } }, { { 0, 1 } } },
        { "adjacent tokens merge", "fooBar_x", "foo", { { 3, 8 } }, {} },
        { "skipped white space keeps ranges apart", "x a y b z", "x y z", { { 2, 3 }, { 6, 7 } }, {} },
        { "line ends are not compared", "let a = 1;\r\n", "let a = 2;", { { 8, 9 } }, { { 8, 9 } } },
    };
    for (const auto& c : cases) {
        // Cleaning comes first because the expected offsets count bytes of the cleaned text.
        auto [old_ranges, new_ranges] = word_diff_ranges(clean_line_text(c.old_text), clean_line_text(c.new_text));
        EXPECT_EQ(old_ranges, c.old_ranges) << c.name;
        EXPECT_EQ(new_ranges, c.new_ranges) << c.name;
    }
}

TEST(WordDiffRanges, LongLinesAreNeverCompared)
{
    // The limit is on the sum: 1024 + 1025 = 2049 bytes gives nothing, while 1024 + 1024 = 2048 is
    // still compared.
    std::string a(1024, 'a'), b(1025, 'b'), c(1024, 'c');
    EXPECT_EQ(word_diff_ranges(a, b), (std::pair<Ranges, Ranges> {}));
    EXPECT_FALSE(word_diff_ranges(a, c).first.empty());
}

TEST(MergeRanges, SortsAndJoinsTouchingRanges)
{
    // [0,2) and [2,3) merely touch and [5,7) and [6,9) overlap, so both pairs join; byte 9 lies
    // between [5,9) and [10,11), which keeps them apart.
    EXPECT_EQ(merge_ranges({ { 5, 7 }, { 0, 2 }, { 2, 3 }, { 6, 9 }, { 10, 11 } }),
        (Ranges { { 0, 3 }, { 5, 9 }, { 10, 11 } }));
}

} // namespace
} // namespace editor
