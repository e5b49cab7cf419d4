/*
 * Pins the estimates to exact numbers, so a change to a constant or a wrapping rule shows up as a
 * failed case. Some tests parse markdown and check the whole path from text to height, while
 * others build blocks by hand to reach one rule directly. Most use 80 columns at depth 0, which is
 * a content width of 704 px. The runs test instead compares sums of parts with the whole block.
 */
#include "gfm_markdown_viewer/height_estimation.h"

#include "gfm_markdown_viewer/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace gfm_markdown_viewer {
namespace {

// Builds a paragraph holding a single image, which takes the lone-image path. The default source
// is no attachment URL, so without sizes it counts as a badge.
Blocks image_paragraph(std::optional<std::string> width, std::optional<std::string> height, std::string src = "i.png")
{
    Inline::Image image;
    image.src = std::move(src);
    image.width = std::move(width);
    image.height = std::move(height);
    return { Block { Block::Paragraph { { Inline { image } } } } };
}

// Gives `count` words joined by single spaces, so the text is count * length + count - 1
// characters long: words(10, 9) has 99.
std::string words(int count, int length)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::string(std::size_t(length), 'w');
    return out;
}

TEST(EstimateInlineLines, WrapsGreedilyAtWords)
{
    struct Case {
        std::string text;
        std::uint64_t columns;
        std::uint64_t expected;
    };
    // In the accented case three characters, a space and two letters fill 6 columns exactly, while
    // their 9 bytes would wrap. In the last case "abc" closes one line, and the ten letters fill a
    // second and leave 2 on a third.
    const Case cases[] = {
        { "", 80, 1 },
        { words(10, 9), 80, 2 }, // eight words fit on the first line
        { std::string(200, 'x'), 80, 3 }, // two full lines and a remainder of 40
        { std::string(160, 'x'), 80, 2 }, // an exact fit leaves no empty line
        { "a\n\nb", 80, 3 }, // blank pieces are one line each
        { "a\n", 80, 2 }, // a trailing line feed adds a line
        { "\xC3\xA9\xC3\xA9\xC3\xA9 ab", 6, 1 }, // characters, not bytes
        { "abc " + std::string(10, 'x'), 8, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimate_inline_lines({ Inline { Inline::Text { c.text } } }, c.columns), c.expected) << c.text;
}

TEST(EstimateMarkdownHeight, BlockRules)
{
    struct Case {
        const char* name;
        std::string markdown;
        float line_height;
        float expected;
    };
    // Sums are written as block, gap, block: 18 is the 8 px gap plus 10 px before a heading, and
    // 27 is a 20 px line scaled by 1.35. The capped code block has 100 lines, which would be 1918
    // px without the limit.
    const Case cases[] = {
        { "empty text is one line", "", 20, 20 },
        { "two paragraphs", "a\n\nb", 20, 48 },
        { "paragraph then h1", "a\n\n# H", 20, 20 + 18 + 27 },
        { "h2 and h3 scale", "## a\n\n### b", 20, 24 + 18 + 21 },
        { "code block", "```\na\nb\nc\n```", 20, 75 },
        { "long code block is capped", "```\n" + std::string(100, '\n') + "```", 20, 400 },
        { "bullet list of two items", "- a\n- b", 20, 44 },
        { "block quote", "> a\n>\n> b", 20, 48 },
        { "thematic break is 1 px", "a\n\n---", 20, 29 },
        { "table", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |", 20, 112 },
        { "badge in a cell, tall line", "| a |\n|---|\n| ![b](b.svg) |", 20, 38 + 37 },
        { "badge in a cell, short line", "| a |\n|---|\n| ![b](b.svg) |", 14, 32 + 35 },
        { "closed details", "<details><summary>S</summary>\n\nbody\n\n</details>", 20, 20 },
        { "open details", "<details open><summary>S</summary>\n\nbody\n\n</details>", 20, 48 },
        { "attachment URL alone is a block image", "https://github.com/user-attachments/assets/1", 20, 396 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(estimate_markdown_height_px(c.markdown, c.line_height, 80), c.expected) << c.name;
}

TEST(EstimateBlocksHeight, ListItemsLoseColumnsAndIndentation)
{
    // 76 columns at depth 1 leave 74: 74 characters fit, 75 wrap.
    const auto item = [](std::size_t length) {
        Block::List list;
        list.add_item({ Block { Block::Paragraph { { Inline { Inline::Text { std::string(length, 'x') } } } } } });
        return Blocks { Block { std::move(list) } };
    };
    // The 74 is 80 less 4 for the item and less 2 for 12 px of indentation, rounded up to whole
    // columns.
    EXPECT_FLOAT_EQ(estimate_blocks_height_px(item(74), 80, 0, 20), 20);
    EXPECT_FLOAT_EQ(estimate_blocks_height_px(item(75), 80, 0, 20), 40);
}

// A long list or table built in runs: the runs (with the item gap between list runs)
// add up to the whole block, so the column's height does not depend on the cut.
TEST(EstimateBlocksHeight, RunsOfAListOrTableAddUpToTheWhole)
{
    std::string list_text;
    std::string table_text = "| a | b |\n|---|---|\n";
    // At 30 columns an item has 24 left, and two 12-letter words need 25, so every word takes its
    // own line. Item heights thus vary from 1 to 7 lines, and a cut at the wrong item would change
    // the sum.
    for (int i = 0; i < 100; ++i) {
        list_text += "- " + words(i % 7 + 1, 12) + "\n";
        table_text += "| " + std::to_string(i) + " | ![x](i.png) |\n";
    }
    const auto list_blocks = parse_gfm(list_text);
    const auto table_blocks = parse_gfm(table_text);
    const auto& list = *list_blocks.at(0).as<Block::List>();
    const auto& table = *table_blocks.at(0).as<Block::Table>();
    // Runs of 7 and 32 do not divide 100, so their last run is shorter; a run of 100 is the whole
    // block in one call.
    for (std::size_t run : { 1u, 7u, 32u, 100u }) {
        float list_sum = 0;
        float table_sum = 0;
        for (std::size_t first = 0; first < 100; first += run) {
            const std::size_t last = std::min<std::size_t>(first + run, 100);
            // The 4 px is the item gap that a run leaves out before its first item. Table runs
            // need no such addition, since every row carries its own extra pixels.
            list_sum += (first > 0 ? 4.f : 0.f) + estimate_list_items_height_px(list, first, last, 30, 0, 20);
            table_sum += estimate_table_rows_height_px(table, first, last, 20);
        }
        EXPECT_FLOAT_EQ(list_sum, estimate_block_height_px(list_blocks[0], 30, 0, 20)) << run;
        EXPECT_FLOAT_EQ(table_sum, estimate_block_height_px(table_blocks[0], 30, 0, 20)) << run;
    }
}

TEST(EstimateBlocksHeight, Images)
{
    struct Case {
        const char* name;
        Blocks blocks;
        float line_height;
        float expected;
    };
    const std::string attachment = "https://github.com/user-attachments/assets/1";
    // The content is 704 px wide, so 1000x500 shrinks to 704 / 1000 * 500 = 352, and the 16:9
    // height is 396. The percentage case gets that full-width height too, because only pixel
    // values are used as sizes.
    const Case cases[] = {
        { "width and height", image_paragraph("400", "200"), 20, 200 },
        { "scaled to the content width", image_paragraph("1000", "500"), 20, 352 },
        { "only width", image_paragraph("400", std::nullopt), 20, 225 },
        { "only height", image_paragraph(std::nullopt, "100"), 20, 100 },
        { "percentage uses 16:9 of the width", image_paragraph("50%", std::nullopt), 20, 396 },
        { "badge on a short line", image_paragraph(std::nullopt, std::nullopt), 16, 18 },
        { "badge on a tall line", image_paragraph(std::nullopt, std::nullopt), 20, 20 },
        { "attachment without size", image_paragraph(std::nullopt, std::nullopt, attachment), 20, 396 },
        { "capped at 420", image_paragraph(std::nullopt, "900"), 20, 420 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(estimate_blocks_height_px(c.blocks, 80, 0, c.line_height), c.expected) << c.name;
}

TEST(EstimateBlocksHeight, ImagesMixedWithText)
{
    Inline::Image badge;
    badge.src = "b.svg";
    // Differs from the badge only in its height attribute, which is enough to move it onto a line
    // of its own.
    Inline::Image sized = badge;
    sized.height = "100";
    const Inline text { Inline::Text { "text" } };
    const Inline br { Inline::LineBreak {} };

    // Badges flow in the text line; the line is as tall as its tallest part.
    EXPECT_FLOAT_EQ(
        estimate_blocks_height_px(
            Blocks { Block { Block::Paragraph { { text, Inline { badge }, Inline { badge } } } } }, 80, 0, 16),
        18);
    // A sized image stands on its own line below the text before it.
    EXPECT_FLOAT_EQ(estimate_blocks_height_px(
                        Blocks { Block { Block::Paragraph { { text, Inline { sized }, text } } } }, 80, 0, 20),
        20 + 100 + 20);
    // Hard breaks separate pieces by 14 px; an empty piece is one line.
    EXPECT_FLOAT_EQ(estimate_blocks_height_px(
                        Blocks { Block { Block::Paragraph { { Inline { badge }, br, br, text } } } }, 80, 0, 20),
        20 + 14 + 20 + 14 + 20);
}

TEST(CodeReferencePreviewEstimates, HeightAndWidth)
{
    // Zero lines count as one, giving 91 + 20. The 91 is two 20 px lines plus 51 px of fixed
    // extras, and 491 is that plus the 400 px cap.
    EXPECT_FLOAT_EQ(estimate_github_code_reference_preview_height_px(0, 20), 111);
    EXPECT_FLOAT_EQ(estimate_github_code_reference_preview_height_px(3, 20), 91 + 60 + 4);
    EXPECT_FLOAT_EQ(estimate_github_code_reference_preview_height_px(100, 20), 491);

    GithubCodeReferencePreview preview;
    // Numbering runs from 98 to 100, so the last line has a three-digit number: 3 + 30 + 2 = 35
    // columns, or 288 px.
    preview.start_line = 98;
    preview.lines = { "short", "mid", std::string(30, 'x') };
    EXPECT_FLOAT_EQ(estimate_code_reference_preview_min_content_width_px(preview), 288);
    // Without lines only the two digits of the start line count: 8 * 2 + 8 = 24.
    preview.lines.clear();
    EXPECT_FLOAT_EQ(estimate_code_reference_preview_min_content_width_px(preview), 24);
}

TEST(EstimateParsedMarkdownHeight, RaisesColumnsAndLineHeight)
{
    // One column is raised to 8, where two 5-letter words need 11 and so cannot share a line; the
    // line height of 0.2 is raised to 1.
    const auto document = parse_markdown(words(3, 5));
    EXPECT_FLOAT_EQ(estimate_parsed_markdown_height_px(document, 0.2f, 1), 3)
        << "three lines of 8 columns, line height 1";
}

} // namespace
} // namespace gfm_markdown_viewer
