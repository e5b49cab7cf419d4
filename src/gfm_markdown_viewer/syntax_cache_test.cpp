/*
 * Checks three sides of syntax highlighting for code blocks: how highlight spans are flattened
 * into runs, how cache keys and language names are resolved, and how the cache works in the
 * background. The helpers build blocks and spans and print runs as short strings, so that a whole
 * result is compared in one line. The last test relies on its order: schedule, run the app until
 * it is idle, then read what was stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/test/test_app.h"

namespace gfm_markdown_viewer {
namespace {

Block::CodeBlock block(std::string code, std::optional<std::string> language)
{
    return Block::CodeBlock { std::move(language), std::move(code) };
}

// A run prints as its byte range and its kind, or a dash when it has no highlight, as in
// [0,5)1[5,8)2[8,10)-.
std::string shape(const std::vector<InlineSpan>& runs)
{
    std::string out;
    for (const auto& run : runs)
        out += "[" + std::to_string(run.start) + "," + std::to_string(run.end) + ")"
            + (run.highlight ? std::to_string(*run.highlight) : "-");
    return out;
}

syntax::HighlightSpan span(std::uint64_t start, std::uint64_t end, int kind)
{
    return { start, end, syntax::HighlightKind(kind) };
}

TEST(SyntaxHighlightSpans, CoverTheTextFirstStartWins)
{
    EXPECT_EQ(shape(syntax_highlight_spans_for_code("abc", {})), "[0,3)-");
    EXPECT_EQ(shape(syntax_highlight_spans_for_code("", { span(0, 3, 1) })), "");
    // The second span starts inside the first, which already holds bytes 0 to 10, so nothing of it
    // is left.
    EXPECT_EQ(shape(syntax_highlight_spans_for_code("0123456789", { span(0, 10, 1), span(2, 4, 2) })), "[0,10)1");
    // Input order does not matter: the span from 0 wins bytes 3 and 4, the other keeps 5 to 8, and
    // the rest is plain.
    EXPECT_EQ(
        shape(syntax_highlight_spans_for_code("0123456789", { span(3, 8, 2), span(0, 5, 1) })), "[0,5)1[5,8)2[8,10)-");
    // Past the end, and ending inside a two-byte character.
    EXPECT_EQ(shape(syntax_highlight_spans_for_code("a\xC3\xA9", { span(0, 2, 1), span(1, 99, 2) })), "[0,1)1[1,3)2");
}

TEST(SyntaxHighlightCache, KeysLanguagesAndResolution)
{
    EXPECT_EQ(SyntaxHighlightCache::cache_key(block("x", "rust")), SyntaxHighlightCache::cache_key(block("x", "rust")));
    EXPECT_NE(SyntaxHighlightCache::cache_key(block("x", "rust")), SyntaxHighlightCache::cache_key(block("x", "c")));
    // An empty language and an absent one must not share a key.
    EXPECT_NE(
        SyntaxHighlightCache::cache_key(block("x", "")), SyntaxHighlightCache::cache_key(block("x", std::nullopt)));
    const auto* rust = code_block_language_config(std::string("rs"));
    ASSERT_TRUE(rust);
    for (const char* written : { ".rs", " {.rs} ", "rust", "{rs}" })
        EXPECT_EQ(code_block_language_config(std::string(written)), rust) << written;
    for (const char* written : { "", "{}", "..", "no-such-language" })
        EXPECT_FALSE(code_block_language_config(std::string(written))) << written;
}

TEST(SyntaxHighlightCache, HighlightsOnceInTheBackgroundAndReportsOnce)
{
    gui::test::TestApp t;
    auto cache = SyntaxHighlightCache::create();
    const auto a = block("fn a() {}\n", "rust");
    auto text = std::make_shared<const std::string>("fn a() {}");
    cache->schedule_highlight(a, text);
    cache->schedule_highlight(block("fn a() {}\n", "rust"), text); // the same block: no second job
    EXPECT_FALSE(cache->get(a)) << "nothing is highlighted on the calling thread";
    t.run_until_parked();
    EXPECT_FALSE(cache->has_pending());
    EXPECT_TRUE(cache->take_new_highlights());
    EXPECT_FALSE(cache->take_new_highlights());
    auto stored = cache->get(a);
    ASSERT_TRUE(stored);
    // Compares the shared pointers, so the cache must keep the very string it was given, not a
    // copy.
    EXPECT_EQ(stored->text, text);
    EXPECT_EQ(stored->runs.front().end, 2u);
    EXPECT_TRUE(stored->runs.front().highlight);

    // Whatever the highlighter makes of a text (here not UTF-8), the block is stored, so
    // it is not scheduled on every frame.
    const auto bad = block(std::string("\xFF\xFE", 2), "rust");
    cache->schedule_highlight(bad, std::make_shared<const std::string>("\xFF\xFE"));
    t.run_until_parked();
    EXPECT_FALSE(cache->has_pending());
    ASSERT_TRUE(cache->get(bad));
}

} // namespace
} // namespace gfm_markdown_viewer
