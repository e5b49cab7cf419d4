/*
 * Checks how code text is prepared, how wide it is estimated to be and how refs are shortened,
 * against literal inputs and results. The functions are called directly, with no window or state
 * between cases, and a failing table row prints its name or ref while the rows after it still run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/code_block.h"
#include "gfm_markdown_viewer/code_reference_card.h"

namespace gfm_markdown_viewer {
namespace {

TEST(CodeDisplayText, FinalBreakTabsAndSwallowedDetailsClose)
{
    struct Case {
        const char* name;
        std::string code;
        std::optional<std::string> language;
        std::string shown;
    };
    // A tab fills up to the next multiple of four columns: after `a`, at column 1, it becomes
    // three spaces; after `abcd`, at column 4, it becomes four.
    const std::vector<Case> cases {
        { "tab after one character", "a\tb\n", "rust", "a   b" },
        { "tab at column four", "abcd\tb", "rust", "abcd    b" },
        { "crlf resets the column", "ab\r\n\tc\r\n", "rust", "ab\r\n    c" },
        { "tab after a wide character counts one column", "\xC3\xA9\tx", "rust", "\xC3\xA9   x" },
        { "one char and a break", "x\n", std::nullopt, "x" },
        { "one char and two breaks", "x\n\n", std::nullopt, "x\n" },
        { "details close dropped without a language", "a\nb\n\n  </DETAILS>  \n", std::nullopt, "a\nb" },
        { "and for plain-text languages", "a\n</details>\n", " {.TXT} ", "a" },
        { "log in braces", "a\n</details>\n", "{log}", "a" },
        { "kept for a programming language", "a\n</details>\n", "html", "a\n</details>" },
        { "a lone line stays", "</details>\n", std::nullopt, "</details>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepare_code_display_text(c.code, c.language), c.shown) << c.name;
}

TEST(CodeDisplayText, WidthEstimateFollowsTheWidestLine)
{
    EXPECT_FLOAT_EQ(estimate_code_content_width(""), 26);
    // The middle line is six bytes but three characters, so it is the widest and gives 3 * 8 + 26
    // = 50 px.
    EXPECT_FLOAT_EQ(estimate_code_content_width("ab\r\n\xC3\xA9\xC3\xA9\xC3\xA9\nx"), 3 * 8 + 26);
}

TEST(ShortGithubReference, CommitsShortenNamesTruncate)
{
    struct Case {
        const char* ref;
        const char* shown;
    };
    // Seven hex digits stay whole and nine lose two; the 31-byte branch name keeps 24 bytes before
    // the dots.
    const std::vector<Case> cases {
        { "0123456789abcdef0123456789abcdef01234567", "0123456" },
        { "abcdef0", "abcdef0" },
        { "abcdefabc", "abcdefa" },
        { "feature/a-very-long-branch-name", "feature/a-very-long-bran..." },
        { "  release-10  ", "release-10" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(short_github_reference(c.ref), c.shown) << c.ref;
}

} // namespace
} // namespace gfm_markdown_viewer
