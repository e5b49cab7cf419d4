/*
 * Tests the object that keeps an editor's row projection, using real diffs and a host that records
 * what it is asked to do. A test builds a Fixture from the working text, passes in diffs of two
 * generated texts and reads back rows, generation and the host's counters. Long documents are
 * built through the executor, so those tests must call run_due() before they can expect rows.
 */
#include "editor/projection_state.h"

#include "git/buffer_diff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace editor::projection;
using git::diff::compute_buffer_diff;
using git::diff::DiffKind;

namespace {

// Each line ends in "\n", so a document made from the result has count + 1 lines, the last one
// empty. The numbers in changed count from one.
std::string numbered(int count, std::initializer_list<int> changed = {})
{
    std::string out;
    for (int i = 1; i <= count; ++i) {
        bool is_changed = std::find(changed.begin(), changed.end(), i) != changed.end();
        out += is_changed ? fmt::format("changed {}\n", i) : fmt::format("line {}\n", i);
    }
    return out;
}

// Combined and unstaged come from the same two texts and staged has no hunks, as if the index
// equalled head, so each change is unstaged.
DiffSet diffs_of(const std::string& head, const std::string& work)
{
    return DiffSet { .combined = compute_buffer_diff(DiffKind::Combined, head, work),
        .unstaged = compute_buffer_diff(DiffKind::Unstaged, head, work),
        .staged = FileDiff { .kind = DiffKind::Staged } };
}

struct FakeHost final : ProjectionHost {
    buffer::TextBuffer buffer;
    ViewMetrics metrics { .line_height = 20, .viewport_height = 600 };
    float scroll = 0;
    int row_cache_clears = 0;
    int review_clears = 0;
    int recomputes = 0;
    int notifies = 0;
    std::vector<float> review_line_heights;
    std::optional<uint64_t> pending_reveal;
    std::vector<uint64_t> revealed;

    explicit FakeHost(std::string_view text)
        : buffer(buffer::TextBuffer::from_text(text))
    {
    }
    const buffer::TextBuffer& text() const override { return buffer; }
    ViewMetrics view_metrics() const override { return metrics; }
    float scroll_top_rows() const override { return scroll; }
    void set_scroll_top_rows(float rows) override { scroll = rows; }
    void clear_row_cache() override { ++row_cache_clears; }
    ReviewBuildInput review_build_input(float line_height) override
    {
        review_line_heights.push_back(line_height);
        return ReviewBuildInput { .line_height = line_height };
    }
    void clear_review_state() override { ++review_clears; }
    std::optional<uint64_t> take_pending_conflict_reveal() override
    {
        return std::exchange(pending_reveal, std::nullopt);
    }
    void reveal_conflict_start_line(uint64_t line) override { revealed.push_back(line); }
    void reveal_pending_review_comment() override { }
    void schedule_diff_recompute() override { ++recomputes; }
    void notify() override { ++notifies; }
};

struct Fixture {
    // Members are built in declaration order, so executor and host must stay above state, which is
    // created from both. Destruction runs the other way and releases this reference to the state
    // first.
    std::shared_ptr<editor::QueueHighlightExecutor> executor
        = std::make_shared<editor::QueueHighlightExecutor>(editor::QueueHighlightExecutor::Background::Inline, true);
    FakeHost host;
    std::shared_ptr<ProjectionState> state;

    explicit Fixture(std::string_view text)
        : host(text)
        , state(ProjectionState::create(host, executor))
    {
    }
};

} // namespace

TEST(ProjectionState, ClearingDiffsReturnsToThePlainText)
{
    Fixture f(numbered(20, {}));
    f.state->apply_diffs(diffs_of(numbered(20), numbered(20, { 10 })));
    ASSERT_TRUE(f.state->projection());
    f.state->expand_gap_down(13, 21, 5);
    uint64_t generation = f.state->generation();

    f.state->set_diffs(std::nullopt);
    EXPECT_FALSE(f.state->projection());
    EXPECT_FALSE(f.state->diffs());
    EXPECT_EQ(f.host.review_clears, 1);
    EXPECT_GT(f.state->generation(), generation);
    EXPECT_EQ(f.state->gap_expansions().size(), 1u);
    for (uint64_t row = 0; row < 21; ++row)
        EXPECT_EQ(f.state->display_line(row, 21), (DisplayLine { DocumentLine { .doc_line = row, .old_line = row } }));
    EXPECT_FALSE(f.state->display_line(21, 21));
}

TEST(ProjectionState, UnchangedSettingsDoNothing)
{
    Fixture f(numbered(20));
    f.state->apply_diffs(diffs_of(numbered(20), numbered(20, { 10 })));
    uint64_t generation = f.state->generation();
    // Inline and false are the values already in force, so neither call may bump the generation or
    // ask for a new diff.
    f.state->set_diff_view_mode(DiffViewMode::Inline);
    f.state->set_ignore_whitespace(false);
    EXPECT_EQ(f.state->generation(), generation);
    EXPECT_EQ(f.host.recomputes, 0);

    // Ignoring whitespace changes the diff itself, so the host has to recompute it, while a new
    // view mode reuses the diffs at hand. The two calls together raise the generation by one.
    f.state->set_ignore_whitespace(true);
    EXPECT_EQ(f.host.recomputes, 1);
    f.state->set_diff_view_mode(DiffViewMode::Split);
    EXPECT_EQ(f.state->generation(), generation + 1);
    EXPECT_TRUE(std::holds_alternative<SplitPair>(f.state->projection()->lines[9]));
}

TEST(ProjectionState, ExpandingWithoutDiffsAsksForThemAndKeepsTheExpansion)
{
    std::string head = numbered(40);
    std::string work = numbered(40, { 3, 30 });
    Fixture f(work);
    f.state->expand_gap_down(6, 26, 5);
    EXPECT_EQ(f.host.recomputes, 1);
    EXPECT_FALSE(f.state->projection());

    f.state->apply_diffs(diffs_of(head, work));
    const auto& rows = f.state->projection()->lines;
    auto gap = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return std::holds_alternative<Gap>(row); });
    ASSERT_NE(gap, rows.end());
    EXPECT_EQ(std::get<Gap>(*gap), (Gap { .run_start = 6, .run_end = 26, .hidden_start = 11, .hidden_end = 26 }));

    // Later clicks on the same gap keep working: they name the run, not the hidden part.
    f.state->expand_gap_up(6, 26, 5);
    const auto& now = f.state->projection()->lines;
    gap = std::find_if(now.begin(), now.end(), [](const auto& row) { return std::holds_alternative<Gap>(row); });
    ASSERT_NE(gap, now.end());
    EXPECT_EQ(std::get<Gap>(*gap), (Gap { .run_start = 6, .run_end = 26, .hidden_start = 11, .hidden_end = 21 }));
    f.state->expand_gap_down(6, 26, 5);
    EXPECT_TRUE(std::none_of(f.state->projection()->lines.begin(), f.state->projection()->lines.end(),
        [](const auto& row) { return std::holds_alternative<Gap>(row); }));
}

TEST(ProjectionState, LargeDocumentsBuildInTheBackgroundAndOnlyTheNewestLands)
{
    for (int lines : { 4998, 4999 }) { // the text's final newline adds a line
        std::string head = numbered(lines);
        Fixture f(head);
        f.state->apply_diffs(diffs_of(head, numbered(lines, { 2 })));
        // The documents have 4999 and 5000 lines. From the limit upwards the rows are missing
        // until run_due(); below it they are there when apply_diffs returns.
        bool background = lines + 1 >= static_cast<int>(kBackgroundBuildLines);
        EXPECT_EQ(f.state->projection() == nullptr, background) << lines;

        f.state->apply_diffs(diffs_of(head, numbered(lines, { 4000 })));
        int notifies = f.host.notifies;
        f.executor->run_due();
        ASSERT_TRUE(f.state->projection());
        EXPECT_EQ(f.host.notifies, notifies + (background ? 1 : 0)) << lines;
        const auto& groups = f.state->projection()->groups;
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups.begin()->second.hunk.new_start, 3997u) << lines;
    }
}

TEST(ProjectionState, ClearedDiffsDropABuildInFlight)
{
    std::string head = numbered(6000);
    Fixture f(head);
    f.state->apply_diffs(diffs_of(head, numbered(6000, { 2 })));
    // The build has not landed when the diffs are cleared, and its result must not bring a
    // projection back.
    f.state->set_diffs(std::nullopt);
    f.executor->run_due();
    EXPECT_FALSE(f.state->projection());
}

TEST(ProjectionState, RowHeightForTheReviewInput)
{
    for (auto [measured, used] : { std::pair { 0.0f, 20.0f }, { -3.0f, 20.0f }, { 0.5f, 1.0f }, { 18.0f, 18.0f } }) {
        Fixture f(numbered(10));
        f.host.metrics.line_height = measured;
        f.state->apply_diffs(diffs_of(numbered(10), numbered(10, { 5 })));
        ASSERT_EQ(f.host.review_line_heights.size(), 1u);
        EXPECT_EQ(f.host.review_line_heights[0], used) << measured;
    }
}

TEST(ProjectionState, InstallingAResultClampsTheScrollOrRevealsAConflict)
{
    // The upper limit is rows - visible + overscroll, with an overscroll of at most three rows:
    // 100 - 30 + 3 = 73. The lower limit is 0, which also wins when the rows do not fill the
    // viewport, as in 10 - 30 + 3.
    struct Case {
        uint64_t rows;
        float viewport, line_height, scroll, expected;
    };
    const Case cases[] = {
        { 100, 600, 20, 90, 73 }, // 30 visible, 3 rows of overscroll
        { 100, 600, 0, 90, 73 }, // unmeasured rows count as 20 px
        { 100, 600, 20, -4, 0 }, { 10, 600, 20, 5, 0 }, { 0, 600, 20, 5, 0 },
        { 100, 10, 20, 200, 99 }, // less than a row visible: one row, no overscroll
    };
    for (const auto& c : cases) {
        Fixture f("x");
        f.host.metrics.viewport_height = c.viewport;
        f.host.metrics.line_height = c.line_height;
        f.host.scroll = c.scroll;
        f.state->apply_projection_result(Projection::full(c.rows), c.rows);
        EXPECT_FLOAT_EQ(f.host.scroll, c.expected) << c.rows << " " << c.scroll;
    }

    Fixture f("x");
    f.host.scroll = 90;
    f.host.pending_reveal = 42;
    int notifies = f.host.notifies;
    f.state->apply_projection_result(Projection::full(100), 100);
    EXPECT_EQ(f.host.revealed, (std::vector<uint64_t> { 42 }));
    EXPECT_FALSE(f.host.pending_reveal);
    // Still 90 although the limit is 73: with a conflict to reveal, the state neither clamps nor
    // notifies and leaves the scrolling to the host.
    EXPECT_EQ(f.host.scroll, 90);
    EXPECT_EQ(f.host.notifies, notifies);
}

TEST(ProjectionState, RowTextsAndGroups)
{
    std::string head = "a\nb\nc\nd\n";
    std::string work = "a\nB\nc\nd\n";
    Fixture f(work);
    f.state->apply_diffs(diffs_of(head, work));
    // Rows: a, -b, +B, c, d, "".
    EXPECT_EQ(f.state->removed_line_text(1), "b");
    EXPECT_EQ(f.state->removed_line_text(2), std::nullopt);
    EXPECT_EQ(f.state->display_line_len(1), 1u);
    EXPECT_EQ(f.state->display_line_len(2), 1u);
    EXPECT_EQ(f.state->display_line_len(99), 0u);
    const ChangeGroup& group = f.state->projection()->groups.begin()->second;
    // The group starts at its removed row, not at the added line below it.
    EXPECT_EQ(f.state->first_display_line_for_group(group.id.view()), 1u);
    EXPECT_EQ(f.state->first_display_line_for_group("no such group"), std::nullopt);

    f.state->set_diff_view_mode(DiffViewMode::Split);
    EXPECT_EQ(f.state->removed_line_text(1), std::nullopt); // a split pair
}

// The state hands the document's other line breaks to the build, so diff lines (counted
// by "\n") land on the right rows.
TEST(ProjectionState, RowsFollowTheDocumentsOwnLineBreaks)
{
    std::string head = "a\rb\nline\n";
    std::string work = "a\rb\nchanged\n";
    Fixture f(work);
    f.state->apply_diffs(diffs_of(head, work));
    ASSERT_TRUE(f.state->projection());
    EXPECT_EQ(f.state->display_cursor_for_offset(f.host.buffer.line_to_char(2)), (DisplayPosition { 3, 0 }));
    EXPECT_EQ(f.state->display_line(3, 4),
        (DisplayLine { DocumentLine { .status = LineStatus::Added,
            .unstaged = Staging::Unstaged,
            .doc_line = 2,
            .group_id = std::get<DocumentLine>(*f.state->display_line(3, 4)).group_id } }));
}
