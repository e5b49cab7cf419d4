// Where a long paragraph is cut into pieces, and what one piece keeps of the whole.

#include "gfm_markdown_viewer/paragraph_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/text_util.h"

namespace gfm_markdown_viewer {
namespace {

std::string repeat(std::string_view unit, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    return text;
}

// Text without styles or links, as flattened prose.
FlatProse plain(std::string text)
{
    return { std::make_shared<const std::string>(std::move(text)), {}, {}, {} };
}

// The ranges cover the text in order, leaving out only the line feeds they were cut at,
// and none is longer than twice the piece size.
void expect_cover(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges)
{
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().first, 0u);
    EXPECT_EQ(ranges.back().second, text.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, last] = ranges[i];
        EXPECT_LE(first, last);
        EXPECT_LE(last - first, 2 * kParagraphPieceBytes) << i;
        EXPECT_TRUE(is_char_boundary(text, first) && is_char_boundary(text, last)) << i;
        if (i == 0)
            continue;
        const std::size_t end = ranges[i - 1].second;
        EXPECT_TRUE(first == end || (first == end + 1 && text[end] == '\n')) << i;
    }
}

TEST(CutProseText, CutsAtLineFeedsElseAfterSpacesElseBetweenCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        // What the text before every cut ends with, and what it starts the next with.
        char before;
        bool feed; // the cut left a line feed out
    };
    const std::string words = repeat("plain words run on ", 40'000);
    std::string lines;
    for (int i = 0; lines.size() < 40'000; ++i)
        lines += "line " + std::to_string(i) + " of a paragraph with hard breaks\n";
    lines.pop_back();
    for (const Case& c : {
             Case { "prose", words, ' ', false },
             Case { "hard breaks", lines, 's', true },
             Case { "one long word of two-byte characters", repeat("\xC3\xA9", 40'000), '\xA9', false },
         }) {
        SCOPED_TRACE(c.name);
        const auto ranges = cut_prose_text(plain(c.text));
        expect_cover(c.text, ranges);
        EXPECT_GE(ranges.size(), 40'000 / (2 * kParagraphPieceBytes));
        for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
            EXPECT_GE(ranges[i].second - ranges[i].first, kParagraphPieceBytes / 2) << i;
            EXPECT_EQ(c.text[ranges[i].second - 1], c.before) << i;
            EXPECT_EQ(ranges[i + 1].first > ranges[i].second, c.feed) << i;
        }
    }
}

TEST(CutProseText, PrefersTheEndOfASentenceAndKeepsShortTextWhole)
{
    std::string sentences;
    for (int i = 0; sentences.size() < 20'000; ++i)
        sentences += "A sentence of several plain words, number " + std::to_string(i) + ". ";
    const auto ranges = cut_prose_text(plain(sentences));
    expect_cover(sentences, ranges);
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i)
        EXPECT_EQ(std::string_view(sentences).substr(ranges[i].second - 2, 2), ". ") << i;

    const std::string short_text = repeat("word ", kParagraphPieceBytes);
    EXPECT_EQ(cut_prose_text(plain(short_text)).size(), 1u);
    EXPECT_EQ(cut_prose_text(plain("")).size(), 1u);
}

Inlines paragraph_inlines(const std::string& markdown)
{
    const Blocks blocks = parse_gfm(markdown);
    EXPECT_EQ(blocks.size(), 1u);
    return blocks.empty() ? Inlines {} : *prose_inlines(blocks.front());
}

// A cut after a space inside a link's text or inline code would split it between two
// lines; where the prose has other spaces, it is cut at one of those.
TEST(CutProseText, LeavesLinksAndCodeWhole)
{
    std::string markdown;
    for (int i = 0; markdown.size() < 60'000; ++i)
        markdown += "[link " + std::to_string(i) + "](https://example.com/" + std::to_string(i) + ") `a b` ";
    const auto prose = flatten_prose(paragraph_inlines(markdown), {});
    const auto ranges = cut_prose_text(*prose);
    expect_cover(*prose->text, ranges);
    ASSERT_GT(ranges.size(), 3u);
    for (std::size_t i = 0; i + 1 < ranges.size(); ++i)
        for (const InlineSpan& span : prose->spans)
            if (span.link || span.style.code) {
                EXPECT_FALSE(span.start < ranges[i].second && ranges[i].second < span.end) << i;
            }
}

TEST(CutProseInlines, HoldsABoundedNumberOfImagesAndStartsAtHardBreaks)
{
    std::string badges;
    for (int i = 0; i < 1000; ++i)
        badges += "![b" + std::to_string(i) + "](b.svg) ";
    const Inlines row = paragraph_inlines(badges);
    EXPECT_TRUE(is_long_prose(row));
    auto ranges = cut_prose_inlines(row);
    ASSERT_GE(ranges.size(), 1000 / (2 * kParagraphPieceImages));
    EXPECT_EQ(ranges.front().first, 0u);
    EXPECT_EQ(ranges.back().second, row.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(ranges[i].first, ranges[i - 1].second);
        }
        EXPECT_GE(ranges[i].second - ranges[i].first, 2u) << "one image alone would stand on its own line";
        EXPECT_FALSE(row[ranges[i].first].as<Inline::Text>()) << "a row starting with a space shows it";
        std::size_t images = 0;
        for (std::size_t k = ranges[i].first; k < ranges[i].second; ++k)
            images += row[k].as<Inline::Image>() != nullptr;
        EXPECT_LE(images, 2 * kParagraphPieceImages + 1) << i;
    }

    // Lines of a few badges each: every piece but the first starts at a hard break.
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "![a](a.svg) ![b](b.svg) ![c](c.svg)  \n";
    const Inlines broken = paragraph_inlines(lines);
    ranges = cut_prose_inlines(broken);
    ASSERT_GT(ranges.size(), 2u);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_TRUE(broken[ranges[i].first].as<Inline::LineBreak>()) << i;

    EXPECT_FALSE(is_long_prose(paragraph_inlines("![a](a.svg) and ![b](b.svg)")));
}

// A piece declares its bytes of the whole text with the code padding among them, and a
// copy joins it to the piece before with the line feed the cut left out, or nothing.
TEST(RenderProsePiece, DeclaresItsBytesWithTheirPaddingAndTheSeparatorOfItsCut)
{
    const auto prose
        = flatten_prose(paragraph_inlines("aa **bold [link](https://x.test) tail** `code` end  \nnext line"), {});
    const std::string& text = *prose->text;
    const std::size_t feed = text.find('\n');
    struct Case {
        std::size_t first, last;
        std::string separator;
    };
    for (const Case& c : { Case { 0, feed, "\n" }, Case { text.find("old"), text.find("ode") + 3, "" },
             Case { feed + 1, text.size(), "\n" } }) {
        MarkdownRenderOptions options;
        auto registry = std::make_shared<TextRegistry>();
        options.text_registry = registry;
        RenderIds ids;
        (void)render_prose_piece(*prose, c.first, c.last, options, ids);
        ASSERT_EQ(registry->texts().size(), 1u);
        const auto& declared = registry->texts().front();
        EXPECT_EQ(*declared.text, text.substr(c.first, c.last - c.first));
        EXPECT_EQ(declared.separator, c.separator) << c.first;
        std::vector<std::size_t> padding;
        for (std::size_t at = text.find(kThinSpace); at != std::string::npos; at = text.find(kThinSpace, at + 1))
            if (at >= c.first && at + kThinSpace.size() <= c.last)
                padding.push_back(at - c.first);
        EXPECT_EQ(declared.code_padding, padding) << c.first;
    }
}

} // namespace
} // namespace gfm_markdown_viewer
