// Highlighting a text again and again must leave the heap as it found it: a grammar
// scanner that keeps memory its destroy does not free (or drops memory while it scans)
// grows the program at every parse, and the editor parses at every pause in typing.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "syntax/highlighter.h"
#include "syntax/languages.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not installed with GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

namespace fs = std::filesystem;

// What the process holds on the heap now, as the allocator counts it (large blocks are
// mapped apart from the heap and counted apart).
std::ptrdiff_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
    auto info = mallinfo2();
    return static_cast<std::ptrdiff_t>(info.uordblks + info.hblkhd);
#endif
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void highlight_once(const syntax::SyntaxLanguageConfig& config, const std::string& text)
{
    syntax::SyntaxHighlighter highlighter(config);
    auto spans = highlighter.highlight_text(text);
    ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
}

// Every language's golden sample (each grammar with a scanner has one, and a language's
// injections reach the others' scanners) highlighted many times over.
TEST(ScannerMemory, RepeatedHighlightsOfEverySampleKeepNoMemory)
{
    constexpr int kRounds = 40;
    // A kilobyte a parse: far above the allocator's own bookkeeping (which does not grow
    // with the rounds), far below the smallest buffer a scanner takes.
    constexpr std::ptrdiff_t kAllowedGrowth = kRounds * 1024;
    const fs::path root = NORLA_SYNTAX_TESTDATA;
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(root / "samples"))
        samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    ASSERT_FALSE(samples.empty());

    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const auto* config = syntax::languages::detect_language_config_for_path(sample.string());
        ASSERT_NE(config, nullptr);
        const auto text = read_file(sample);
        // The first highlights compile the queries of the language and of those it injects.
        highlight_once(*config, text);
        highlight_once(*config, text);
        const auto before = heap_in_use();
        for (int round = 0; round < kRounds; ++round)
            highlight_once(*config, text);
        const auto growth = heap_in_use() - before;
        EXPECT_LT(growth, kAllowedGrowth)
            << "the heap grew by " << growth << " bytes over " << kRounds << " highlights";
    }
}

} // namespace
