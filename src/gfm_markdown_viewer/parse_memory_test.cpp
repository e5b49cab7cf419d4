// The memory a parse holds at its peak, counted by this program's own allocator: every
// `new` of the process passes through it, the parser's arena included. A text of short
// lines or punctuation asks the parser for a few hundred bytes per byte; the parse stays
// within 100, showing the beginning of such a text and saying how much it left out.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "gfm_markdown_viewer/parse.h"

namespace {

std::atomic<std::size_t> live_bytes { 0 };
std::atomic<std::size_t> peak_bytes { 0 };

void* counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    const std::size_t now = live_bytes += malloc_usable_size(block);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) { }
    return block;
}

void uncounted(void* block) noexcept
{
    if (!block)
        return;
    live_bytes -= malloc_usable_size(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size)
{
    return counted(std::malloc(size ? size : 1));
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return counted(std::aligned_alloc(std::size_t(align), (size + std::size_t(align) - 1) & ~(std::size_t(align) - 1)));
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void operator delete(void* block) noexcept
{
    uncounted(block);
}
void operator delete[](void* block) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    uncounted(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    uncounted(block);
}

namespace gfm_markdown_viewer {
namespace {

std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

std::string last_text(const Blocks& blocks)
{
    if (blocks.empty() || !blocks.back().as<Block::Paragraph>())
        return {};
    return inline_to_plain_text(blocks.back().as<Block::Paragraph>()->inlines);
}

TEST(ParseMemory, PeaksAtMostAHundredBytesPerByteOfText)
{
    constexpr std::size_t kBytes = std::size_t { 1 } << 20;
    struct Case {
        const char* name;
        std::string text;
        std::string first; // the plain text the document opens with
        bool cut;
    };
    std::string prose;
    for (int i = 0; prose.size() < kBytes; ++i)
        prose += "A sentence of plain prose, as a long comment has, number " + std::to_string(i) + ".\n";
    for (const Case& c : {
             Case { "one-character lines", repeated("a\n", kBytes), "a a a", true },
             Case { "one-character paragraphs", repeated("a\n\n", kBytes), "a", true },
             Case { "list items", repeated("- a\n", kBytes), "", true },
             Case { "emphasis", repeated("*a* ", kBytes), "a", true },
             Case { "brackets", repeated("[", kBytes), "[[[", true },
             Case { "prose", prose, "A sentence", false },
         }) {
        SCOPED_TRACE(c.name);
        const std::size_t before = live_bytes.load();
        peak_bytes = before;
        Blocks blocks = parse_gfm(c.text);
        const std::size_t peak = peak_bytes.load() - before;
        EXPECT_LE(peak, 100 * c.text.size()) << peak / c.text.size() << " bytes per byte";
        ASSERT_FALSE(blocks.empty());
        const std::string note = last_text(blocks);
        EXPECT_EQ(note.find("of this text are not shown") != std::string::npos, c.cut) << note;
        if (const auto* paragraph = blocks.front().as<Block::Paragraph>()) {
            EXPECT_TRUE(inline_to_plain_text(paragraph->inlines).starts_with(c.first));
        }
        // "… 737 KB of this text …": the densest text still shows a tenth of itself.
        if (c.cut) {
            EXPECT_LT(std::stod(note.substr(note.find(' ') + 1)) * 1024, 0.9 * double(c.text.size())) << note;
        }
    }
}

} // namespace
} // namespace gfm_markdown_viewer
