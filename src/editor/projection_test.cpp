#include "editor/projection.h"

#include "editor/position_mapping.h"

#include "git/buffer_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace editor::projection;
using git::diff::compute_buffer_diff;
using git::diff::DiffKind;

namespace {

using Rows = std::vector<std::string>;

// Compact row texts: "= d/o" unchanged, "c d/o" hunk context, "+u d" / "+s d" added
// (unstaged / staged), "-u d/o text" removed, "~u d/o text" split pair, "gap a-b [h,i)".
std::string render(const DisplayLine& row)
{
    auto side = [](bool staged) { return staged ? 's' : 'u'; };
    if (const auto* line = std::get_if<DocumentLine>(&row)) {
        if (line->status == LineStatus::Added)
            return fmt::format("+{} {}", side(line->staged), line->doc_line);
        // A row without a base line prints 999, which no expected row contains.
        return fmt::format(
            "{} {}/{}", line->status == LineStatus::Plain ? '=' : 'c', line->doc_line, line->old_line.value_or(999));
    }
    if (const auto* pair = std::get_if<SplitPair>(&row))
        return fmt::format(
            "~{} {}/{} {}", side(pair->staged), pair->doc_line, pair->old_line, pair->removed_text.view());
    if (const auto* removed = std::get_if<RemovedLine>(&row))
        return fmt::format(
            "-{} {}/{} {}", side(removed->staged), removed->doc_line, removed->old_line, removed->text.view());
    if (const auto* gap = std::get_if<Gap>(&row))
        return fmt::format("gap {}-{} [{},{})", gap->run_start, gap->run_end, gap->hidden_start, gap->hidden_end);
    // A row of another kind, such as a review comment, still yields an entry, so a stray row makes
    // the comparison fail.
    return "other";
}

Rows render(const Projection& projection)
{
    Rows out;
    for (const auto& row : projection.lines)
        out.push_back(render(row));
    return out;
}

std::string numbered(int count, std::initializer_list<int> changed = {}, std::initializer_list<int> dropped = {})
{
    std::string out;
    for (int i = 1; i <= count; ++i) {
        // Dropped lines leave a hole in the numbering, so later lines keep their text and the diff
        // sees a pure removal. A number in both lists is dropped.
        if (std::find(dropped.begin(), dropped.end(), i) != dropped.end())
            continue;
        bool is_changed = std::find(changed.begin(), changed.end(), i) != changed.end();
        out += is_changed ? fmt::format("changed {}\n", i) : fmt::format("line {}\n", i);
    }
    return out;
}

// The text after the last "\n" counts as a line even when it is empty, as it does in the
// projection. Other line breaks are not counted, so the test with a lone CR takes the document's
// own count.
uint64_t line_count(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\n') + 1;
}

// HEAD, index and working text of one file, projected.
Projection project(const std::string& head, const std::string& index, const std::string& work,
    DiffViewMode mode = DiffViewMode::Inline, const GapExpansions& expansions = {})
{
    // Unstaged compares the index with the working text, staged compares HEAD with the index.
    // Passing head as the index therefore makes each change unstaged.
    return Projection::from_diffs(line_count(work), compute_buffer_diff(DiffKind::Combined, head, work),
        compute_buffer_diff(DiffKind::Unstaged, index, work), compute_buffer_diff(DiffKind::Staged, head, index),
        expansions, mode);
}

std::optional<LineSpan> span(uint64_t a, uint64_t b)
{
    return LineSpan { a, b };
}

} // namespace

TEST(Projection, WithoutHunksIsTheIdentity)
{
    Projection plain = project(numbered(3), numbered(3), numbered(3));
    EXPECT_EQ(render(plain), (Rows { "= 0/0", "= 1/1", "= 2/2", "= 3/3" }));
    EXPECT_EQ(plain, Projection::full(4));
    EXPECT_TRUE(plain.groups.empty());
    EXPECT_FALSE(plain.leading_hidden || plain.trailing_hidden);
    EXPECT_EQ(plain.visible_doc_lines, (std::vector<uint64_t> { 0, 1, 2, 3 }));
}

TEST(Projection, InlineRowsOfSmallDocuments)
{
    struct Case {
        const char* name;
        std::string head, work;
        Rows rows;
        std::optional<LineSpan> leading, trailing;
    };
    // Removed rows carry the document line they sit before and their own base line, so three
    // removed lines share 8 while the base runs 8, 9, 10. In the two cases on the final newline,
    // the line "c" stays context and just the empty last line is added or removed.
    const Case cases[] = {
        { "one line changed inside 20", numbered(20), numbered(20, { 10 }),
            { "= 0/0", "= 1/1", "= 2/2", "= 3/3", "= 4/4", "= 5/5", "c 6/6", "c 7/7", "c 8/8", "-u 9/9 line 10", "+u 9",
                "c 10/10", "c 11/11", "c 12/12" },
            {}, span(13, 21) },
        { "one line changed inside 25", numbered(25), numbered(25, { 12 }),
            { "c 8/8", "c 9/9", "c 10/10", "-u 11/11 line 12", "+u 11", "c 12/12", "c 13/13", "c 14/14" }, span(0, 8),
            span(15, 26) },
        { "added at the start", numbered(10), "new\n" + numbered(10), { "+u 0", "c 1/0", "c 2/1", "c 3/2" }, {},
            span(4, 12) },
        { "added at the end", numbered(10), numbered(10) + "new\n", { "c 7/7", "c 8/8", "c 9/9", "+u 10", "= 11/10" },
            span(0, 7), {} },
        { "removed in the middle", numbered(20), numbered(20, {}, { 9, 10, 11 }),
            { "= 0/0", "= 1/1", "= 2/2", "= 3/3", "= 4/4", "c 5/5", "c 6/6", "c 7/7", "-u 8/8 line 9", "-u 8/9 line 10",
                "-u 8/10 line 11", "c 8/11", "c 9/12", "c 10/13" },
            {}, span(11, 18) },
        { "removed at the top, no context above", numbered(4), numbered(4, {}, { 1 }),
            { "-u 0/0 line 1", "c 0/1", "c 1/2", "c 2/3", "= 3/4" }, {}, {} },
        { "final newline added", "a\nb\nc", "a\nb\nc\n", { "c 0/0", "c 1/1", "c 2/2", "+u 3" }, {}, {} },
        { "final newline removed", "a\nb\nc\n", "a\nb\nc", { "c 0/0", "c 1/1", "c 2/2", "-u 3/3 " }, {}, {} },
    };
    for (const auto& c : cases) {
        Projection projection = project(c.head, c.head, c.work);
        EXPECT_EQ(render(projection), c.rows) << c.name;
        EXPECT_EQ(projection.leading_hidden, c.leading) << c.name;
        EXPECT_EQ(projection.trailing_hidden, c.trailing) << c.name;
    }
}

TEST(Projection, UnchangedRowsAfterAHunkCarryTheBaseLine)
{
    // Lines 9 to 11 replaced by one: base lines run 2 ahead afterwards.
    std::string work = numbered(8) + "one\n";
    for (int i = 12; i <= 14; ++i)
        work += fmt::format("line {}\n", i);
    Projection projection = project(numbered(14), numbered(14), work);
    EXPECT_EQ(render(projection).back(), "= 12/14");
    for (const auto& row : projection.lines) {
        const auto* line = std::get_if<DocumentLine>(&row);
        if (line && line->doc_line > 8) {
            EXPECT_EQ(line->old_line, line->doc_line + 2) << render(row);
        }
    }
}

TEST(Projection, RemovalAtTheTopOfALongFileHidesTheRestBothWays)
{
    Projection projection = project(numbered(20), numbered(20), numbered(20, {}, { 1, 2 }));
    // compute_buffer_diff gives context below; a bare removal hunk shows the edge rule.
    FileDiff combined { .hunks = { DiffHunk { .lines = { DiffLine { .text = "x", .kind = DiffLineKind::Removed } },
                            .old_start = 1,
                            .old_lines = 1,
                            .new_start = 0,
                            .new_lines = 0 } } };
    // The bare hunk covers no new line, so no document line is shown. The run above it and the run
    // below it are then both 0 to 20, and each end reports that run. The combined diff is also
    // passed as the unstaged one, which makes the row unstaged.
    Projection bare = Projection::from_diffs(20, combined, combined, FileDiff {}, {}, DiffViewMode::Inline);
    EXPECT_EQ(render(bare), (Rows { "-u 0/0 x" }));
    EXPECT_EQ(bare.leading_hidden, span(0, 20));
    EXPECT_EQ(bare.trailing_hidden, span(0, 20));
    EXPECT_EQ(render(projection).front(), "-u 0/0 line 1");
}

TEST(FoldUnchangedRun, ShowsRevealsAndFolds)
{
    // top and bottom are the lines already revealed at each end of the run. What remains is folded
    // only if it exceeds six lines: 20 - 5 - 10 = 5 shows the whole run, 20 - 3 = 17 folds. A run
    // between hunks gets a gap row that keeps the bounds of the whole run. A folded run touching
    // the start or end of the text sets leading or trailing to the whole run instead.
    struct Case {
        const char* name;
        uint64_t start, end, top, bottom;
        Rows rows; // doc lines shown, "gap" for the fold
        std::optional<LineSpan> leading, trailing;
    };
    auto shown = [](uint64_t a, uint64_t b) {
        Rows out;
        for (uint64_t d = a; d < b; ++d)
            out.push_back(fmt::format("= {}/{}", d, d));
        return out;
    };
    auto join = [](Rows a, const Rows& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const uint64_t n = 100;
    const Case cases[] = {
        { "empty", 30, 30, 0, 0, {}, {}, {} },
        { "six lines shown whole", 30, 36, 0, 0, shown(30, 36), {}, {} },
        { "seven lines folded", 30, 37, 0, 0, { "gap 30-37 [30,37)" }, {}, {} },
        { "top revealed", 30, 50, 5, 0, join(shown(30, 35), { "gap 30-50 [35,50)" }), {}, {} },
        { "top and bottom leave five hidden", 30, 50, 5, 10, shown(30, 50), {}, {} },
        { "bottom revealed", 30, 50, 0, 3, join({ "gap 30-50 [30,47)" }, shown(47, 50)), {}, {} },
        { "more revealed than the run", 30, 50, 500, 500, shown(30, 50), {}, {} },
        { "start of file", 0, 10, 0, 0, {}, span(0, 10), {} },
        { "start of file, five revealed", 0, 10, 0, 5, shown(0, 10), {}, {} },
        { "start of file, three revealed", 0, 20, 0, 3, shown(17, 20), span(0, 20), {} },
        { "end of file", 90, 100, 2, 0, shown(90, 92), {}, span(90, 100) },
        { "whole file", 0, 100, 0, 0, {}, span(0, 100), span(0, 100) },
    };
    for (const auto& c : cases) {
        std::vector<DisplayLine> rows;
        std::optional<LineSpan> leading, trailing;
        fold_unchanged_run(n, c.start, c.end, c.top, c.bottom, 0, FoldOutput { rows, leading, trailing });
        Rows rendered;
        for (const auto& row : rows)
            rendered.push_back(render(row));
        EXPECT_EQ(rendered, c.rows) << c.name;
        EXPECT_EQ(leading, c.leading) << c.name;
        EXPECT_EQ(trailing, c.trailing) << c.name;
    }
}

TEST(Projection, SplitPairsRemovedAndAddedLines)
{
    struct Case {
        const char* name;
        std::string head, work;
        Rows rows;
    };
    const Case cases[] = {
        { "three removed, one added", "a\nb\nc\nd\ne\n", "a\nX\ne\n",
            { "c 0/0", "~u 1/1 b", "-u 1/2 c", "-u 1/3 d", "c 2/4", "= 3/5" } },
        { "one removed, three added", "a\nb\ne\n", "a\nX\nY\nZ\ne\n",
            { "c 0/0", "~u 1/1 b", "+u 2", "+u 3", "c 4/2", "= 5/3" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(project(c.head, c.head, c.work, DiffViewMode::Split)), c.rows) << c.name;
}

TEST(Projection, StagedAndUnstagedChangesMixed)
{
    // Line 3 changed in the index (staged); line 15 changed in the working text only.
    std::string head = numbered(20);
    std::string index = numbered(20, { 3 });
    std::string work = numbered(20, { 3, 15 });
    for (DiffViewMode mode : { DiffViewMode::Inline, DiffViewMode::Split }) {
        Projection projection = project(head, index, work, mode);
        // The staged and unstaged diffs are grouped on their own to learn the ids that the rows of
        // the combined diff must carry.
        GroupMap staged
            = collect_groups(compute_buffer_diff(DiffKind::Staged, head, index).hunks, HunkSource::Staged).groups;
        GroupMap unstaged
            = collect_groups(compute_buffer_diff(DiffKind::Unstaged, index, work).hunks, HunkSource::Unstaged).groups;
        ASSERT_EQ(staged.size(), 1u);
        ASSERT_EQ(unstaged.size(), 1u);
        const SharedText& staged_id = staged.begin()->second.id;
        const SharedText& unstaged_id = unstaged.begin()->second.id;

        for (const auto& row : projection.lines) {
            const auto* group = diff_group_slot(row);
            if (!group || !*group)
                continue;
            std::optional<uint64_t> doc_line = shown_doc_line(row);
            // shown_doc_line gives nothing for a removed row, so the row's position in the
            // document is used. Without it the dereference below would have no value.
            if (const auto* removed = std::get_if<RemovedLine>(&row))
                doc_line = removed->doc_line;
            EXPECT_EQ(**group, *doc_line == 2 ? staged_id : unstaged_id) << render(row);
        }
        ASSERT_EQ(projection.groups.size(), 2u);
        EXPECT_FALSE(projection.groups.at(staged_id.str()).unstaged);
        EXPECT_TRUE(projection.groups.at(unstaged_id.str()).unstaged);
        Rows rows = render(projection);
        if (mode == DiffViewMode::Inline) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), "-s 2/2 line 3"), rows.end());
            EXPECT_NE(std::find(rows.begin(), rows.end(), "+s 2"), rows.end());
            EXPECT_NE(std::find(rows.begin(), rows.end(), "+u 14"), rows.end());
        } else {
            EXPECT_NE(std::find(rows.begin(), rows.end(), "~s 2/2 line 3"), rows.end());
            EXPECT_NE(std::find(rows.begin(), rows.end(), "~u 14/14 line 15"), rows.end());
        }
    }
}

TEST(Projection, StagedLinesAroundAnUnstagedOneFormOneGroupOnlyInSplit)
{
    // HEAD "a x b" → index "a b y" → work "a b z y": removing x is staged, z is unstaged,
    // y is staged; no context between them in the combined hunk.
    DiffHunk combined_hunk { .lines
        = { DiffLine { .text = "a" }, DiffLine { .text = "x", .kind = DiffLineKind::Removed },
            DiffLine { .text = "z", .kind = DiffLineKind::Added },
            DiffLine { .text = "y", .kind = DiffLineKind::Added }, DiffLine { .text = "b" } },
        .old_start = 1,
        .old_lines = 3,
        .new_start = 1,
        .new_lines = 4 };
    // This hunk goes from index to work, so y is context here though the combined hunk adds it.
    // The combined changes that this hunk lacks, x and y, come out staged even though the staged
    // diff passed below is empty.
    DiffHunk unstaged_hunk { .lines
        = { DiffLine { .text = "a" }, DiffLine { .text = "z", .kind = DiffLineKind::Added }, DiffLine { .text = "y" } },
        .old_start = 1,
        .old_lines = 2,
        .new_start = 1,
        .new_lines = 3 };
    FileDiff combined { .hunks = { combined_hunk } };
    FileDiff unstaged { .hunks = { unstaged_hunk }, .kind = DiffKind::Unstaged };

    auto staged_groups = [](const Projection& p) {
        return std::count_if(
            p.groups.begin(), p.groups.end(), [](const auto& entry) { return !entry.second.unstaged; });
    };
    Projection inline_rows = Projection::from_diffs(4, combined, unstaged, FileDiff {}, {}, DiffViewMode::Inline);
    Projection split_rows = Projection::from_diffs(4, combined, unstaged, FileDiff {}, {}, DiffViewMode::Split);
    EXPECT_EQ(render(inline_rows), (Rows { "c 0/0", "-s 1/1 x", "+u 1", "+s 2", "c 3/2" }));
    EXPECT_EQ(staged_groups(inline_rows), 2);
    // The pair of the staged removal and the unstaged addition shows as unstaged.
    EXPECT_EQ(render(split_rows), (Rows { "c 0/0", "~u 1/1 x", "+s 2", "c 3/2" }));
    EXPECT_EQ(staged_groups(split_rows), 1);
    const auto& pair = std::get<SplitPair>(split_rows.lines[1]);
    // The pair takes the unstaged group's id, so x has no staged group of its own and y alone
    // forms one.
    EXPECT_EQ(*pair.group_id, collect_groups(unstaged.hunks, HunkSource::Unstaged).groups.begin()->second.id);
}

TEST(Projection, PatchWithoutIndexDiffsIsAllStaged)
{
    FileDiff combined = compute_buffer_diff(DiffKind::Combined, numbered(10), numbered(10, { 2, 8 }));
    // The combined diff is given alone, with 11 document lines for the ten numbered ones. None of
    // its changes is found in the unstaged diff, so they count as staged and still get groups,
    // each keyed by the id of its hunk.
    Projection projection = Projection::from_diffs(11, combined, FileDiff {}, FileDiff {}, {}, DiffViewMode::Inline);
    ASSERT_EQ(projection.groups.size(), 2u);
    for (const auto& [id, group] : projection.groups) {
        EXPECT_FALSE(group.unstaged);
        EXPECT_EQ(group.hunk.id, id);
    }
}

TEST(Projection, MapsFollowTheRows)
{
    Projection projection = project(numbered(30), numbered(30), numbered(30, { 15 }));
    // Rows: context 12..14, removed, added 14, context 15..17; folds above and below.
    ASSERT_EQ(render(projection).front(), "c 11/11");
    // The two maps must agree: display_to_doc repeats what the row shows, and doc_to_display names
    // a row no later than this one for the same line.
    for (size_t row = 0; row < projection.lines.size(); ++row) {
        std::optional<uint64_t> line = shown_doc_line(projection.lines[row]);
        EXPECT_EQ(projection.display_to_doc[row], line);
        if (line) {
            ASSERT_TRUE(projection.doc_to_display[*line]);
            EXPECT_LE(*projection.doc_to_display[*line], row);
        }
    }
    EXPECT_FALSE(projection.doc_to_display[0]); // in the leading fold
    EXPECT_FALSE(projection.doc_to_display[25]); // in the trailing fold
    EXPECT_EQ(projection.doc_to_display[14], 4u); // the added line, not the removed row above
    EXPECT_FALSE(projection.display_to_doc[3]); // the removed row
    // Editor::unfold_review_comment runs upper_bound over this list, so it has to stay in
    // ascending order.
    EXPECT_TRUE(std::is_sorted(projection.visible_doc_lines.begin(), projection.visible_doc_lines.end()));
    EXPECT_EQ(std::adjacent_find(projection.visible_doc_lines.begin(), projection.visible_doc_lines.end()),
        projection.visible_doc_lines.end());
}

TEST(Projection, RepeatedExpansionOfOneRunKeepsWorking)
{
    // Changes at lines 3 and 40: the run between them is keyed by its document lines.
    std::string head = numbered(50);
    std::string work = numbered(50, { 3, 40 });
    Projection folded = project(head, head, work);
    const Gap* gap = nullptr;
    for (const auto& row : folded.lines)
        if ((gap = std::get_if<Gap>(&row)))
            break;
    ASSERT_TRUE(gap);
    LineSpan run { gap->run_start, gap->run_end };
    uint64_t hidden = gap->hidden_end - gap->hidden_start;

    // Every click on the same run reveals five more until the fold is gone.
    GapExpansions expansions;
    // Odd clicks reveal at the top and even ones at the bottom. The 30 hidden lines shrink to 25,
    // 20, 15 and 10. The fifth click would leave five, no more than kMaxUnfoldedLines, so the gap
    // vanishes and the loop ends.
    for (int click = 1;; ++click) {
        GapExpansion& entry = expansions[run];
        (click % 2 ? entry.revealed_top : entry.revealed_bottom) += 5;
        Projection projection = project(head, head, work, DiffViewMode::Inline, expansions);
        const Gap* now = nullptr;
        for (const auto& row : projection.lines)
            if ((now = std::get_if<Gap>(&row)))
                break;
        uint64_t revealed = entry.revealed_top + entry.revealed_bottom;
        if (hidden <= revealed + kMaxUnfoldedLines) {
            EXPECT_EQ(now, nullptr) << click;
            break;
        }
        ASSERT_TRUE(now) << click;
        // The run must keep its bounds while the hidden part shrinks, because expansions is keyed
        // by them and the next click would otherwise miss its entry.
        EXPECT_EQ((LineSpan { now->run_start, now->run_end }), run) << click;
        EXPECT_EQ(now->hidden_end - now->hidden_start, hidden - revealed) << click;
    }
    // Dropping the expansion folds the run again.
    EXPECT_EQ(project(head, head, work), folded);
}

// The diff counts lines by "\n" alone, the document also breaks at a lone CR and at
// U+2028: rows must land on the document lines that hold the diff's lines, and a diff line
// spanning two document lines shows both.
TEST(Projection, DiffLinesLandOnTheDocumentLinesThatHoldThem)
{
    std::string middle = "a\nb\nc\u2028d\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n";
    std::string head = "one\rtwo\n" + middle + "six\n";
    std::string work = "one\rTWO\n" + middle + "six changed\n";
    auto text = buffer::TextBuffer::from_text(work);
    ExtraLineBreaks breaks = extra_line_breaks(text);
    ASSERT_EQ(breaks, (ExtraLineBreaks { 0, 3 }));
    auto combined = compute_buffer_diff(DiffKind::Combined, head, work);
    auto build = [&](DiffViewMode mode) {
        return Projection::from_diffs(text.len_lines(), combined, combined, {}, {}, mode, breaks);
    };

    Projection inline_rows = build(DiffViewMode::Inline);
    EXPECT_EQ(render(inline_rows),
        (Rows { "-u 0/0 one\rtwo", "+u 0", "+u 1", "c 2/1", "c 3/2", "c 4/3", "c 5/3", "gap 6-13 [6,13)", "c 13/11",
            "c 14/12", "c 15/13", "-u 16/14 six", "+u 16", "= 17/15" }));
    // The one removed diff line pairs with the first of its two document lines, and TWO is left as
    // an added row.
    EXPECT_EQ(render(build(DiffViewMode::Split)),
        (Rows { "~u 0/0 one\rtwo", "+u 1", "c 2/1", "c 3/2", "c 4/3", "c 5/3", "gap 6-13 [6,13)", "c 13/11", "c 14/12",
            "c 15/13", "~u 16/14 six", "= 17/15" }));

    // The cursor in "six changed" is on its added row, and that row maps back into it.
    uint64_t six = text.line_to_char(16);
    // Row 12 counts the gap as a single row and each removed line as another. Column 99 is past
    // the end and is cut to the 11 characters of "six changed".
    EXPECT_EQ(display_cursor_for_offset(text, &inline_rows, six + 4), (DisplayPosition { 12, 4 }));
    EXPECT_EQ(doc_offset_for_display_cursor(text, &inline_rows, 12, 99), six + 11);
    // Without other breaks nothing moves.
    EXPECT_TRUE(extra_line_breaks(buffer::TextBuffer::from_text("a\r\nb\nc")).empty());
    EXPECT_EQ(build(DiffViewMode::Inline).lines.size(), inline_rows.lines.size());
    // A fold is keyed by its run on document lines.
    GapExpansions open { { { 6, 13 }, { .revealed_top = 5, .revealed_bottom = 5 } } };
    Projection opened
        = Projection::from_diffs(text.len_lines(), combined, combined, {}, open, DiffViewMode::Inline, breaks);
    // Five lines from each end cover the seven folded ones, so all 18 document lines are visible.
    EXPECT_EQ(opened.visible_doc_lines.size(), text.len_lines());
}
