// The editor's view: rows, numbers, tints, word marks and fold buttons as they reach the
// screen, in the inline and the split view.

#include "editor/colors.h"
#include "editor/editor_test_support.h"
#include "editor/gutter_element.h"
#include "gui/scene.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

#include <gtest/gtest.h>

namespace editor {
namespace {

using git_test::ScratchRepo;
using namespace editor::test;
using namespace std::chrono_literals;
using projection::DocumentLine;
using projection::Gap;
using projection::LineStatus;
using projection::RemovedLine;
using projection::SplitPair;
using projection::Staging;

std::string numbered_lines(int count)
{
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "line " + std::to_string(i) + "\n";
    return out;
}

// Painted texts with their colours.
std::vector<std::pair<std::string, gui::Hsla>> painted_texts(const gui::Scene& scene)
{
    std::vector<std::pair<std::string, gui::Hsla>> out;
    for (const auto& primitive : scene.primitives())
        if (const auto* text = std::get_if<gui::TextPrimitive>(&primitive.kind))
            out.emplace_back(text->text, text->color);
    return out;
}

int quads_of_color(const gui::Scene& scene, gui::Hsla color)
{
    int count = 0;
    for (const auto& primitive : scene.primitives())
        if (const auto* quad = std::get_if<gui::QuadPrimitive>(&primitive.kind); quad && quad->background == color)
            ++count;
    return count;
}

bool painted(const gui::Scene& scene, std::string_view text)
{
    for (const auto& [shown, color] : painted_texts(scene))
        if (shown == text)
            return true;
    return false;
}

// A test calls `open` first: it sets up the repository's state, then the editor, which is why
// `editor` is optional until then.
struct EditorViewTest : ::testing::Test {
    gui::test::TestApp t;
    ScratchRepo repo;
    std::optional<gui::Entity<Editor>> editor;

    // `head` is committed before `work` overwrites the file, so the difference stays unstaged in
    // the working tree. The editor is built only after both writes because it takes the file's
    // path, not its text.
    gui::test::TestWindow open(const std::string& head, const std::string& work, gui::Size size = { 900, 500 })
    {
        repo.write("file.txt", head);
        repo.commit_all("base");
        repo.write("file.txt", work);
        editor = Editor::new_with_paths(repo.path(), repo.file_path("file.txt"), t);
        auto window = kit::test::open_kit_window(
            t, [this](gui::Window&, gui::App&) { return gui::view(*editor); }, size);
        t.run_until_parked();
        t.advance_clock(200ms);
        window.draw();
        return window;
    }
    // Lifts the const from the entity's read access; it dereferences `editor`, so it is valid only
    // after `open`.
    Editor& e() { return const_cast<Editor&>(editor->read(t)); }
};

TEST_F(EditorViewTest, InlineViewShowsRemovedAndAddedRowsWithTheirTints)
{
    std::string head = numbered_lines(40);
    std::string work = head;
    work.replace(work.find("line 20\n"), 8, "line twenty\n");
    auto window = open(head, work);
    const auto& scene = window.scene();

    EXPECT_TRUE(painted(scene, "line twenty"));
    bool removed_in_red = false;
    for (const auto& [text, color] : painted_texts(scene))
        removed_in_red |= text == "line 20" && color == colors::removed_text(false);
    EXPECT_TRUE(removed_in_red);
    // The row and its gutter cell are tinted; the changed word is marked.
    EXPECT_EQ(quads_of_color(scene, colors::added_row(false, false)), 2);
    EXPECT_EQ(quads_of_color(scene, colors::removed_row(false, false)), 2);
    EXPECT_GE(quads_of_color(scene, gui::hsla(1.0f / 3, 0.55f, 0.85f, 0.7f)), 1);
    // Folded runs above and below the hunk have buttons; the file's start is hidden.
    EXPECT_FALSE(painted(scene, "line 1"));
    EXPECT_TRUE(e().projection()->leading_hidden.has_value());
}

TEST_F(EditorViewTest, ClickingAFoldButtonRevealsFiveLines)
{
    std::string head = numbered_lines(60);
    std::string work = head;
    work.replace(work.find("line 5\n"), 7, "line five\n");
    work.replace(work.find("line 50\n"), 8, "line fifty\n");
    auto window = open(head, work, { 900, 800 });
    uint64_t rows = e().display_row_count();
    // Each pass of the loop overwrites `gap`, so it ends null when no row is a fold, and the
    // assertion stops the test before it is dereferenced.
    const Gap* gap = nullptr;
    for (const auto& row : e().projection()->lines)
        if ((gap = std::get_if<Gap>(&row)))
            break;
    ASSERT_NE(gap, nullptr);
    // The button's id carries the hidden range. It is built before the click, which changes the
    // rows that `gap` points into.
    std::string id
        = "gap-expand-inline-down-" + std::to_string(gap->hidden_start) + "-" + std::to_string(gap->hidden_end);
    ASSERT_TRUE(window.find(id)) << id;
    EXPECT_FALSE(painted(window.scene(), "line 9"));

    window.simulate_click(id);
    window.draw();
    EXPECT_EQ(e().display_row_count(), rows + 5);
    EXPECT_TRUE(painted(window.scene(), "line 9"));
}

TEST_F(EditorViewTest, SplitViewShowsTheOldTextLeftAndTheNewTextRight)
{
    std::string head = "alpha\nfooBar(1);\ngamma\n";
    std::string work = "alpha\nfooBaz(1);\ngamma\nadded\n";
    auto window = open(head, work);
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>&) { e.set_diff_view_mode(DiffViewMode::Split); });
    // The scene drawn by `open` is still the inline one; the split panes can be found only after
    // another draw.
    window.draw();

    ASSERT_TRUE(window.find("editor-diff-split"));
    auto left = window.find("editor-content-left");
    auto right = window.find("editor-content");
    ASSERT_TRUE(left && right);
    EXPECT_LT(left->bounds.left(), right->bounds.left());
    EXPECT_NE(left->text.find("fooBar(1);"), std::string::npos);
    EXPECT_EQ(left->text.find("fooBaz(1);"), std::string::npos);
    EXPECT_NE(right->text.find("fooBaz(1);"), std::string::npos);
    // The added line exists only on the right; the left pane hatches its row.
    EXPECT_EQ(left->text.find("added"), std::string::npos);
    EXPECT_NE(right->text.find("added"), std::string::npos);
    int hatch_strokes = 0;
    for (const auto& primitive : window.scene().primitives())
        hatch_strokes += std::holds_alternative<gui::PathPrimitive>(primitive.kind);
    EXPECT_GT(hatch_strokes, 0);
}

TEST(GutterLabel, NumbersEachPaneFromItsOwnSide)
{
    // Stored line numbers are zero-based and labels one-based: `doc_line` 4 gives "5" and
    // `old_line` 2 gives "3". The two differ in each row that has both, so a swapped side shows.
    DocumentLine unchanged { .status = LineStatus::HunkContext, .doc_line = 4, .old_line = 2 };
    DocumentLine added { .status = LineStatus::Added, .unstaged = Staging::Unstaged, .doc_line = 5 };
    RemovedLine removed { .doc_line = 5, .old_line = 3, .text = "x" };
    // A split pair holds a removed line and its replacement in one row, so it has a number on each
    // side and none inline.
    SplitPair pair { .doc_line = 7, .old_line = 6, .removed_text = "y" };
    Gap gap { .run_start = 10, .run_end = 30, .hidden_start = 12, .hidden_end = 28 };
    struct Case {
        DisplayLine row;
        std::string inline_label, left_label, right_label;
    };
    const std::vector<Case> cases {
        { unchanged, "5", "3", "5" },
        { added, "6", "", "6" },
        { removed, "", "4", "" },
        { pair, "", "7", "8" },
        { gap, "", "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gutter_label(c.row, PaneSide::Inline), c.inline_label);
        EXPECT_EQ(gutter_label(c.row, PaneSide::Left), c.left_label);
        EXPECT_EQ(gutter_label(c.row, PaneSide::Right), c.right_label);
    }
}

TEST(GapExpanders, EachFoldGetsAButtonAboveAndBelow)
{
    Projection projection;
    Gap gap { .run_start = 3, .run_end = 20, .hidden_start = 5, .hidden_end = 18 };
    projection.lines = { DocumentLine { .doc_line = 0 }, gap, DocumentLine { .doc_line = 18 } };
    // The first number is the row that carries the button: row 0 above the fold expands down, row
    // 2 below it expands up.
    EXPECT_EQ(gap_expanders(projection),
        (std::vector<GapExpander> {
            { 0, { 5, 18 }, GapExpander::Direction::Down }, { 2, { 5, 18 }, GapExpander::Direction::Up } }));

    // A lone gap row gets none; a gap in the last row only its "down" button.
    projection.lines = { gap };
    EXPECT_TRUE(gap_expanders(projection).empty());
    projection.lines = { DocumentLine { .doc_line = 0 }, gap };
    EXPECT_EQ(gap_expanders(projection), (std::vector<GapExpander> { { 0, { 5, 18 }, GapExpander::Direction::Down } }));
}

TEST(IndentLevels, PairsOfSpacesAndTabsMakeLevels)
{
    using Levels = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(indent_levels("    x"), (Levels { { 0, 2 }, { 2, 4 } }));
    // The third space is half a pair and makes no level.
    EXPECT_EQ(indent_levels("   x"), (Levels { { 0, 2 } }));
    // A tab completes the level that the space before it began, so the two bytes make one level.
    EXPECT_EQ(indent_levels(" \tx"), (Levels { { 0, 2 } }));
    EXPECT_TRUE(indent_levels("x  ").empty());
}

} // namespace
} // namespace editor
