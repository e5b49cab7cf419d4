/*
 * Checks the document model: plain text extraction, joining of neighbouring texts, and copying of
 * nested lists.
 */
#include "gfm_markdown_viewer/types.h"

#include <gtest/gtest.h>

namespace gfm_markdown_viewer {
namespace {

Inline text(std::string t)
{
    return Inline { Inline::Text { std::move(t) } };
}

TEST(InlineToPlainText, KeepsWhatAReaderSees)
{
    Inline::Image image;
    image.src = "http://img";
    image.alt = "c";
    image.title = "title";
    const Inlines inlines {
        text("a"),
        Inline { Inline::SoftBreak {} },
        Inline { Inline::Strong { { text("b") } } },
        Inline { Inline::LineBreak {} },
        Inline { image },
        Inline { Inline::Link { "http://url", "t", { Inline { Inline::Code { "d" } } } } },
        Inline { Inline::Strikethrough { { Inline { Inline::Emphasis { { text("e") } } } } } },
    };
    // The soft break gives the space and the hard one the line feed; c is the image's alt text, d
    // the link's code child, and e lies two levels down. The titles and the addresses are left
    // out.
    EXPECT_EQ(inline_to_plain_text(inlines), "a b\ncde");
    EXPECT_EQ(inline_to_plain_text({}), "");
    // A link without children shows nothing, and its address does not stand in for it.
    EXPECT_EQ(inline_to_plain_text({ Inline { Inline::Link { "http://x", std::nullopt, {} } } }), "");
}

TEST(MergeAdjacentText, JoinsRunsButNotNestedLists)
{
    const Inlines merged = merge_adjacent_text({
        text("a"),
        text("b"),
        Inline { Inline::Emphasis { { text("x"), text("y") } } },
        text("c"),
        text(""),
        text("d"),
    });
    const Inlines expected {
        text("ab"),
        Inline { Inline::Emphasis { { text("x"), text("y") } } },
        text("cd"),
    };
    EXPECT_EQ(merged, expected);
}

TEST(Model, CopiesAreDeep)
{
    Block::List inner;
    inner.add_item({ Block { Block::Paragraph { { text("inner") } } } });
    Block::List outer { true, 1 };
    outer.add_item({ Block { inner } }, true);
    Block source { outer };
    Block copy = source;
    // Changes a block two lists deep in the copy; if a box shared its value on copying, the source
    // would change too and both would stay equal.
    auto& copied_inner = *copy.as<Block::List>()->blocks_of(0)[0].as<Block::List>();
    copied_inner.blocks_of(0)[0] = Block { Block::ThematicBreak {} };
    EXPECT_NE(copy, source);
    EXPECT_EQ(source.as<Block::List>()->blocks_of(0)[0], Block { inner });
}

} // namespace
} // namespace gfm_markdown_viewer
