/*
 * Checks how comment threads become rows inside a diff. The projection cases build a base from two
 * generated texts, pass it with hand-made comments to `with_review_comments`, and flatten the
 * result into strings such as "n2" or "10:header". They then look up an anchor row by its string
 * and test the rows below it by offset. Those offsets rest on the default 20 px line height and on
 * a comment without a given height counting as one body line. Grouping and row counts are also
 * checked directly, without a projection.
 */
#include "editor/review_rows.h"

#include "git/buffer_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace editor::projection;
using git::diff::compute_buffer_diff;
using git::diff::DiffKind;

namespace {

// `head` also serves as the staged text, so the combined and the unstaged diff hold the same
// change and the staged diff is empty.
Projection project_texts(const std::string& head, const std::string& work, DiffViewMode mode)
{
    // A text ending in a newline gets a last empty line: `lines_text(8)` counts as 9.
    uint64_t lines = std::count(work.begin(), work.end(), '\n') + 1;
    return Projection::from_diffs(lines, compute_buffer_diff(DiffKind::Combined, head, work),
        compute_buffer_diff(DiffKind::Unstaged, head, work), compute_buffer_diff(DiffKind::Staged, head, head), {},
        mode);
}

std::string lines_text(int count, int changed = 0)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += i == changed ? fmt::format("changed {}\n", i) : fmt::format("line {}\n", i);
    return out;
}

ReviewComment comment(uint64_t id, uint64_t line, bool new_side = true, std::optional<uint64_t> parent = {})
{
    ReviewComment c;
    c.id = id;
    c.line = line;
    c.is_new_side = new_side;
    c.in_reply_to_id = parent;
    c.author_login = "jonas-k";
    c.created_label = "2 days ago";
    return c;
}

// Per review row: "id:header" or "id"; other rows: the line they show ("n12", "o12").
std::vector<std::string> describe(const Projection& projection)
{
    std::vector<std::string> out;
    for (const auto& row : projection.lines) {
        // The order of the checks matters: a split pair also answers `shown_doc_line`, so it must
        // be caught first to show both of its sides.
        if (const auto* review = std::get_if<ReviewCommentRow>(&row))
            out.push_back(fmt::format("{}{}", review->comment_id, review->is_header ? ":header" : ""));
        else if (const auto* pair = std::get_if<SplitPair>(&row))
            out.push_back(fmt::format("n{}|o{}", pair->doc_line, pair->old_line));
        else if (auto line = shown_doc_line(row))
            out.push_back(fmt::format("n{}", *line));
        else if (const auto* removed = std::get_if<RemovedLine>(&row))
            out.push_back(fmt::format("o{}", removed->old_line));
        else
            out.push_back("gap");
    }
    return out;
}

size_t index_of(const std::vector<std::string>& rows, const std::string& row)
{
    auto found = std::find(rows.begin(), rows.end(), row);
    EXPECT_NE(found, rows.end()) << row;
    return found - rows.begin();
}

TEST(ReviewRows, ThreadsOnBothSidesOfASplitDiffFollowTheirAnchorRows)
{
    // Line 3 (zero-based 2) changed; a comment on each side of it, one on an unchanged line.
    Projection base = project_texts(lines_text(8), lines_text(8, 3), DiffViewMode::Split);
    ReviewBuildInput input;
    input.comments = { comment(10, 2, false), comment(11, 2, true), comment(12, 5, true) };
    // The spaces around the label are deliberate: the header expected below has it trimmed.
    input.comments[1].line_label = "  L3 ";
    Projection with = with_review_comments(base, input);

    auto rows = describe(with);
    size_t pair = index_of(rows, "n2|o2");
    EXPECT_EQ(rows[pair + 1], "10:header");
    EXPECT_EQ(rows[pair + 2], "10");
    // Four rows each (74 px of 20 px rows); the old side's thread first, as listed.
    EXPECT_EQ(rows[pair + 5], "11:header");
    EXPECT_EQ(rows[index_of(rows, "n5") + 1], "12:header");

    const auto& old_side = std::get<ReviewCommentRow>(with.lines[pair + 1]);
    const auto& new_side = std::get<ReviewCommentRow>(with.lines[pair + 5]);
    const auto& unchanged = std::get<ReviewCommentRow>(with.lines[index_of(rows, "n5") + 1]);
    // The marker follows the anchor: 1 on the old side of a change, 0 on its new side, 2 on an
    // unchanged line.
    EXPECT_EQ(old_side.change_marker, 1);
    EXPECT_FALSE(old_side.is_new_side);
    EXPECT_EQ(new_side.change_marker, 0);
    EXPECT_EQ(unchanged.change_marker, 2);
    EXPECT_EQ(new_side.group_id, std::get<SplitPair>(with.lines[pair]).group_id);
    // Checked apart from the comparison above, which two absent ids would also pass.
    EXPECT_TRUE(new_side.group_id);
    EXPECT_EQ(new_side.text.view(), "jonas-k L3 2 days ago");
    // Without a line label the header closes up to a single space.
    EXPECT_EQ(old_side.text.view(), "jonas-k 2 days ago");

    // The maps follow the new rows: every document line still finds its row.
    for (uint64_t line = 0; line < with.doc_to_display.size(); ++line) {
        ASSERT_TRUE(with.doc_to_display[line]);
        EXPECT_EQ(shown_doc_line(with.lines[*with.doc_to_display[line]]), line);
    }
}

// Inline mode shows the change as two rows, removed and added, so each side's thread has an anchor
// row of its own.
TEST(ReviewRows, InlineViewAnchorsTheOldSideAtTheRemovedRow)
{
    Projection base = project_texts(lines_text(8), lines_text(8, 3), DiffViewMode::Inline);
    ReviewBuildInput input;
    input.comments = { comment(10, 2, false), comment(11, 2, true) };
    auto rows = describe(with_review_comments(base, input));
    EXPECT_EQ(rows[index_of(rows, "o2") + 1], "10:header");
    EXPECT_EQ(rows[index_of(rows, "n2") + 1], "11:header");
}

TEST(ReviewRows, ThreadsGroupByReplyLinks)
{
    // A reply to a missing comment forms its own thread; a loop and a chain longer than the
    // walk's limit both end.
    std::vector<ReviewComment> comments = { comment(1, 0), comment(2, 0, true, 1), comment(3, 4, true, 99),
        comment(4, 1, true, 5), comment(5, 1, true, 4) };
    // A chain of 70 comments, 100 to 169, each answering the one before it; 100 is the real root.
    for (uint64_t id = 100; id < 170; ++id)
        comments.push_back(comment(id, 6, true, id == 100 ? std::nullopt : std::optional<uint64_t>(id - 1)));
    auto threads = group_review_threads(comments);
    // A lower bound, since the walk's limit can split the chain's tail into more threads: from
    // 165, 64 steps reach 101 and not 100. It must hold before the elements below are read.
    ASSERT_GE(threads.size(), 4u);
    EXPECT_EQ(threads[0].root, 1u);
    EXPECT_EQ(threads[0].comments, (std::vector<size_t> { 0, 1 }));
    EXPECT_EQ(threads[1].root, 99u);
    // 4 → 5 → 4: the walk stops after its last step on one of the two.
    EXPECT_TRUE(threads[2].root == 4 || threads[2].root == 5);
    ReviewReplyLinks links(comments);
    // 169 lies 69 links from the root, so the walk stops early, at 105; 150 lies 50 links away and
    // reaches 100.
    EXPECT_EQ(links.root_of(169, 168), 169u - 64);
    EXPECT_EQ(links.root_of(150, 149), 100u);

    // The missing parent's thread shows at its own line.
    ReviewBuildInput input;
    input.comments = { comment(3, 4, true, 99) };
    auto rows
        = describe(with_review_comments(project_texts(lines_text(8), lines_text(8, 3), DiffViewMode::Inline), input));
    EXPECT_EQ(rows[index_of(rows, "n4") + 1], "3:header");
}

TEST(ReviewRows, RowCountsFollowHeightsAndCollapse)
{
    // Heights are summed over the thread and rounded up to whole rows: 149 / 20 = 7.45 gives 8,
    // and 229 / 20 = 11.45 gives 12.
    std::vector<ReviewComment> comments = { comment(1, 0), comment(2, 0, true, 1) };
    ReviewThread thread { 1, { 0, 1 } };
    struct Case {
        std::unordered_map<uint64_t, float> heights;
        std::unordered_set<uint64_t> collapsed;
        uint64_t rows;
    } cases[] = {
        // Empty map: each comment counts as one body line (20): 20+40+14 + 35+20+20 = 149.
        { {}, {}, 8 }, { { { 1, 100 }, { 2, 60 } }, {}, 14 }, // 100+54 + 75+60 = 289
        { { { 1, 100 } }, {}, 12 }, // the reply's height missing: 154 + 35 + 20 + 20 = 229
        { {}, { 1, 2 }, 2 }, { {}, { 1 }, 8 }, // one comment of the thread collapsed is not the thread
    };
    for (const auto& c : cases) {
        ReviewBuildInput input;
        input.comment_heights = c.heights;
        input.collapsed_ids = c.collapsed;
        EXPECT_EQ(review_thread_row_count(comments, thread, input), c.rows);
    }
    ReviewThread single { 1, { 0 } };
    ReviewBuildInput tiny;
    // The negative height brings the total to 54 - 200 = -146 px, so the minimum of two rows
    // decides.
    tiny.comment_heights = { { 1, -200 } };
    EXPECT_EQ(review_thread_row_count(comments, single, tiny), 2u);
}

TEST(ReviewRows, FoldedLinesShowNoThreadAndSharedAnchorsKeepListOrder)
{
    Projection base = project_texts(lines_text(40), lines_text(40, 3), DiffViewMode::Inline);
    ReviewBuildInput input;
    input.comments = { comment(7, 2), comment(5, 2), comment(9, 30) };
    Projection with = with_review_comments(base, input);
    auto rows = describe(with);
    size_t anchor = index_of(rows, "n2");
    EXPECT_EQ(rows[anchor + 1], "7:header");
    EXPECT_EQ(rows[anchor + 1 + 4], "5:header") << fmt::format("{}", fmt::join(rows, " "));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "9:header"), 0);

    // No anchors at all: the base rows, unchanged.
    input.comments = { comment(9, 30) };
    // Compares whole projections, so the row maps must be unchanged as well as the rows.
    EXPECT_EQ(with_review_comments(base, input), base);
}

} // namespace
