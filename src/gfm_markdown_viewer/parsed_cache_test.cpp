#include "gfm_markdown_viewer/parsed_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace gfm_markdown_viewer {
namespace {

std::shared_ptr<const std::string> key(int i) { return std::make_shared<const std::string>("text " + std::to_string(i)); }
ParsedDocument document() { return std::make_shared<const Blocks>(); }

TEST(ParsedMarkdownCache, EvictsTheLeastRecentlyUsed)
{
    ParsedMarkdownCache cache, touched;
    for (int i = 1; i <= 512; ++i) {
        cache.insert(key(i), document());
        touched.insert(key(i), document());
    }
    EXPECT_EQ(cache.size(), 512u);

    cache.insert(key(513), document());
    EXPECT_EQ(cache.size(), 512u);
    EXPECT_FALSE(cache.get("text 1")) << "the first text is gone";
    EXPECT_TRUE(cache.get("text 2"));

    ASSERT_TRUE(touched.get("text 1"));
    touched.insert(key(513), document());
    EXPECT_TRUE(touched.get("text 1")) << "a looked-up text is kept";
    EXPECT_FALSE(touched.get("text 2")) << "the next oldest goes instead";
}

TEST(ParsedMarkdownCache, InsertingAKnownTextKeepsTheFirstDocument)
{
    ParsedMarkdownCache cache;
    const auto first = document();
    cache.insert(key(1), first);
    cache.insert(key(2), document());
    cache.insert(key(1), document());
    EXPECT_EQ(cache.get("text 1"), first);
    EXPECT_EQ(cache.size(), 2u);
    // Re-inserting refreshed its recency: filling up evicts "text 2" first.
    for (int i = 3; i <= 513; ++i)
        cache.insert(key(i), document());
    EXPECT_TRUE(cache.get("text 1"));
    EXPECT_FALSE(cache.get("text 2"));
}

TEST(ParsedMarkdownCache, EvictedDocumentsStayUsable)
{
    ParsedMarkdownCache cache;
    auto held = std::make_shared<const Blocks>(Blocks{Block{Block::ThematicBreak{}}});
    cache.insert(key(0), held);
    for (int i = 1; i <= 600; ++i)
        cache.insert(key(i), document());
    EXPECT_FALSE(cache.get("text 0"));
    ASSERT_EQ(held->size(), 1u);
}

TEST(ParseMarkdownForRender, SharesOneDocumentPerExactText)
{
    const auto a = parse_markdown_for_render("# cached");
    EXPECT_EQ(parse_markdown_for_render("# cached"), a);
    EXPECT_NE(parse_markdown_for_render("# cached\n"), a);
    EXPECT_EQ(parse_markdown_for_render(""), parse_markdown_for_render(""));
    EXPECT_TRUE(parse_markdown_for_render("")->empty());
}

TEST(ParseMarkdownForRender, OnlyTextsUpTo100000BytesAreCached)
{
    const std::string limit(100'000, 'a');
    EXPECT_EQ(parse_markdown_for_render(limit), parse_markdown_for_render(limit));
    const std::string over(100'001, 'a');
    const auto first = parse_markdown_for_render(over);
    const auto second = parse_markdown_for_render(over);
    EXPECT_NE(first, second);
    EXPECT_EQ(*first, *second);
}

} // namespace
} // namespace gfm_markdown_viewer
