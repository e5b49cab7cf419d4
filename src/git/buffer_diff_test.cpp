/*
 * Compares small in-memory texts with compute_buffer_diff and checks the hunks that come back,
 * then checks trim_leading_whitespace on single lines. Inputs come from numbered or from literals,
 * and rendered flattens a hunk into signed strings so that a whole hunk can be compared at once.
 * Tests that index into hunks first assert the hunk count, because ASSERT_EQ leaves the test
 * before a missing element is read.
 */
#include "git/buffer_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace git::diff;

namespace {

// Lines count from 1, so the default of -1 matches no line and leaves the text unchanged.
std::string numbered(int count, int changed_a = -1, int changed_b = -1)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += (i == changed_a || i == changed_b) ? fmt::format("changed {}\n", i) : fmt::format("line {}\n", i);
    return out;
}

// A trailing "$" marks a line flagged no_newline_at_eof, which keeps a missing final line feed
// visible in the expected strings.
std::vector<std::string> rendered(const DiffHunk& hunk)
{
    std::vector<std::string> out;
    for (const auto& line : hunk.lines) {
        char sign = line.kind == DiffLineKind::Added ? '+' : line.kind == DiffLineKind::Removed ? '-' : ' ';
        out.push_back(sign + line.text.str() + (line.no_newline_at_eof ? "$" : ""));
    }
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(BufferDiff, IdenticalTextsHaveNoHunks)
{
    EXPECT_TRUE(compute_buffer_diff(DiffKind::Unstaged, numbered(5), numbered(5)).hunks.empty());
    EXPECT_EQ(compute_buffer_diff(DiffKind::Unstaged, numbered(5), numbered(5)).kind, DiffKind::Unstaged);
    EXPECT_TRUE(compute_buffer_diff(DiffKind::Combined, std::nullopt, "").hunks.empty());
}

TEST(BufferDiff, ChangesShareAHunkWhenAtMostSixLinesApart)
{
    // Lines 3 and 10 leave 6 unchanged lines between them; 3 and 11 leave 7.
    auto near = compute_buffer_diff(DiffKind::Combined, numbered(20), numbered(20, 3, 10));
    ASSERT_EQ(near.hunks.size(), 1u);
    EXPECT_EQ(near.hunks[0].old_start, 1u);
    EXPECT_EQ(near.hunks[0].old_lines, 2u + 1 + 6 + 1 + 3);
    auto far = compute_buffer_diff(DiffKind::Combined, numbered(20), numbered(20, 3, 11));
    ASSERT_EQ(far.hunks.size(), 2u);
    EXPECT_EQ(far.hunks[1].old_start, 8u);
    EXPECT_EQ(far.hunks[1].old_lines, 7u);
}

TEST(BufferDiff, HunkShapesAtTheEdgesAndAroundTheFinalNewline)
{
    struct Case {
        const char* name;
        std::optional<std::string> old_text;
        std::string new_text;
        uint64_t old_start, old_lines, new_start, new_lines;
        Lines lines;
    };
    // When only the final line feed differs, it shows as an extra empty line, so "a" against "a\n"
    // counts 1 and 2 lines. When the last line's text changes too, "$" carries the difference and
    // no empty line appears. In the CRLF case the lines compare unequal although both render as
    // "a".
    const Case cases[] = {
        { "first line", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n", 1, 4, 1, 4, { "-a", "+A", " b", " c", " d" } },
        { "last line", "a\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", 2, 4, 2, 4, { " b", " c", " d", "-e", "+E" } },
        { "absent old", std::nullopt, "x\ny\n", 1, 0, 1, 2, { "+x", "+y" } },
        { "empty old", "", "x\ny\n", 1, 0, 1, 2, { "+x", "+y" } },
        { "newline added", "a", "a\n", 1, 1, 1, 2, { " a", "+" } },
        { "newline removed", "a\nb\n", "a\nb", 1, 3, 1, 2, { " a", " b", "-" } },
        { "line and newline changed", "a\nb", "a\nc\n", 1, 2, 1, 2, { " a", "-b$", "+c" } },
        { "CRLF against LF", "a\r\nb\n", "a\nb\n", 1, 2, 1, 2, { "-a", "+a", " b" } },
    };
    for (const auto& c : cases) {
        auto diff = compute_buffer_diff(DiffKind::Combined, c.old_text, c.new_text);
        ASSERT_EQ(diff.hunks.size(), 1u) << c.name;
        const DiffHunk& hunk = diff.hunks[0];
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array { hunk.old_start, hunk.old_lines, hunk.new_start, hunk.new_lines }),
            (std::array { c.old_start, c.old_lines, c.new_start, c.new_lines }))
            << c.name;
        EXPECT_EQ(rendered(hunk), c.lines) << c.name;
        EXPECT_EQ(hunk.id, compute_hunk_id(hunk)) << c.name;
    }
}

TEST(BufferDiff, IgnoringLeadingWhitespaceStillShowsTheRealLines)
{
    std::string old_text = "fn main() {\n  let a = 1;\n  let b = 2;\n}\n";
    std::string reindented = "fn main() {\n\tlet a = 1;\n    let b = 2;\n}\n";
    EXPECT_TRUE(compute_buffer_diff(DiffKind::Combined, old_text, reindented, LeadingWhitespace::Ignore).hunks.empty());
    EXPECT_EQ(compute_buffer_diff(DiffKind::Combined, old_text, reindented).hunks.size(), 1u);

    std::string edited = "fn main() {\n\tlet a = 1;\n    let c = 2;\n}\n";
    auto diff = compute_buffer_diff(DiffKind::Combined, old_text, edited, LeadingWhitespace::Ignore);
    ASSERT_EQ(diff.hunks.size(), 1u);
    // The context line shows the old side's two spaces, not the new side's tab.
    EXPECT_EQ(
        rendered(diff.hunks[0]), (Lines { " fn main() {", "   let a = 1;", "-  let b = 2;", "+    let c = 2;", " }" }));
}

TEST(BufferDiff, TrimLeadingWhitespace)
{
    EXPECT_EQ(trim_leading_whitespace("  \tx y \n"), "x y \n");
    EXPECT_EQ(trim_leading_whitespace("   \n"), "\n");
    // These three bytes are the UTF-8 form of U+3000, the ideographic space.
    EXPECT_EQ(trim_leading_whitespace("\xE3\x80\x80word"), "word");
    EXPECT_EQ(trim_leading_whitespace("  "), "");
    EXPECT_EQ(trim_leading_whitespace(" x\r\n"), "x\r\n");
}
