#include "gfm_markdown_viewer/parsed_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

std::shared_ptr<const std::string> key(int i)
{
    return std::make_shared<const std::string>("text " + std::to_string(i));
}
ParsedDocument document()
{
    return std::make_shared<const Blocks>();
}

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
    auto held = std::make_shared<const Blocks>(Blocks { Block { Block::ThematicBreak {} } });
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

// Texts of 3,000 bytes in a cache of 10,000: three fit. Held documents and the text
// just stored stay over the budget.
TEST(ParsedMarkdownCache, KeepsItsBytesWithinTheBudgetExceptWhatIsStillHeld)
{
    ParsedMarkdownCache cache(10'000);
    const auto text = [](char c) { return std::make_shared<const std::string>(3'000, c); };
    for (char c : { 'a', 'b', 'c' })
        cache.insert(text(c), document());
    EXPECT_EQ(cache.size(), 3u);
    cache.insert(text('d'), document());
    EXPECT_FALSE(cache.get(std::string(3'000, 'a'))) << "the oldest went";
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_LE(cache.bytes(), 10'000u);

    const auto held = document();
    cache.insert(text('e'), held); // 'b' goes
    cache.insert(text('f'), document()); // 'c' goes; 'e' is held
    cache.insert(text('g'), document()); // 'd' and 'f' could go; 'd' is older
    EXPECT_TRUE(cache.get(std::string(3'000, 'e'))) << "still held by a page";
    EXPECT_FALSE(cache.get(std::string(3'000, 'd')));
    EXPECT_TRUE(cache.get(std::string(3'000, 'g')));

    const auto huge = std::make_shared<const std::string>(50'000, 'h');
    cache.insert(huge, document());
    EXPECT_TRUE(cache.get(*huge)) << "the text just stored stays, whatever its size";
    EXPECT_TRUE(cache.get(std::string(3'000, 'e')));
    EXPECT_EQ(cache.size(), 2u);
}

// The budget counts what a document holds, not only its text.
TEST(ParsedMarkdownCache, CountsTheDocumentsBytes)
{
    ParsedMarkdownCache cache;
    Blocks blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(Block { Block::Paragraph { { Inline { Inline::Text { std::string(100, 'x') } } } } });
    const auto parsed = std::make_shared<const Blocks>(std::move(blocks));
    EXPECT_GT(document_bytes(*parsed), 100u * (100 + sizeof(Inline)));
    cache.insert(key(1), parsed);
    EXPECT_EQ(cache.bytes(), key(1)->size() + document_bytes(*parsed));
}

// A text over the preview cap, as a page may hand a huge body to the viewer, is parsed
// once and then shared like any other.
TEST(ParseMarkdownForRender, KeepsATextWhateverItsSize)
{
    std::string huge;
    while (huge.size() <= kMaxPreviewedMarkdownBytes)
        huge += "A paragraph of the huge body.\n\n";
    const auto first = parse_markdown_for_render(huge);
    EXPECT_EQ(parse_markdown_for_render(huge), first);
    const std::string other(200'000, 'b');
    (void)parse_markdown_for_render(other);
    EXPECT_EQ(parse_markdown_for_render(huge), first);
    EXPECT_EQ(parse_markdown_for_render(other), parse_markdown_for_render(other));
}

// Threads parse at once (each with its own parser state); every caller of one text ends
// up with equal documents, and later calls share the stored one.
TEST(ParseMarkdownForRender, ConcurrentCallersAgree)
{
    const std::vector<std::string> texts = {
        "# concurrent\n\n<details><summary>S</summary>\n\nbody\n\n</details>",
        "<p align=\"center\"><img src=\"a.png\" width=\"10\"><br>text</p>",
        "- [x] task\n\n| a |\n|---|\n| `b` |",
    };
    std::vector<std::vector<ParsedDocument>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const auto& text : texts)
                    seen[t].push_back(parse_markdown_for_render(text));
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto stored = parse_markdown_for_render(texts[i]);
        for (const auto& documents : seen) {
            EXPECT_EQ(*documents[i], *stored);
            EXPECT_EQ(documents[documents.size() - texts.size() + i], stored) << "later calls share the stored one";
        }
    }
}

} // namespace
} // namespace gfm_markdown_viewer
