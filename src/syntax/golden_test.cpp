// Highlights a short sample in every language and compares the spans with a reviewed
// snapshot. Set NORLA_UPDATE_GOLDEN=1 to rewrite the snapshots after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "syntax/highlighter.h"
#include "syntax/languages.h"

namespace {

namespace fs = std::filesystem;

// Binary mode avoids newline translation, so span offsets and snapshot comparisons work on the
// bytes as stored. A file that can't be opened reads as an empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Keeps each span on one snapshot line, since a raw newline would split the record and a raw tab
// would look like the field separator.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// Span ends are exclusive: start 4, end 7 takes three bytes. Offsets aren't written, so a snapshot
// pins the order, kind and text of spans, not their positions.
std::string snapshot(std::string_view text, const std::vector<syntax::HighlightSpan>& spans)
{
    std::string out;
    for (const auto& span : spans) {
        out += syntax::highlight_kind_name(span.kind);
        out += '\t';
        out += escaped(text.substr(span.start, span.end - span.start));
        out += '\n';
    }
    return out;
}

TEST(GoldenHighlights, EveryLanguageSampleMatchesItsSnapshot)
{
    const fs::path root = NORLA_SYNTAX_TESTDATA;
    // Only presence counts, so even a value of 0 turns on rewriting.
    const bool update = std::getenv("NORLA_UPDATE_GOLDEN") != nullptr;
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(root / "samples"))
        samples.push_back(entry.path());
    // Directory iteration order is unspecified; sorting keeps runs repeatable.
    std::sort(samples.begin(), samples.end());
    // Without this, an empty samples directory would pass with nothing compared.
    ASSERT_FALSE(samples.empty());

    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const auto* config = syntax::languages::detect_language_config_for_path(sample.string());
        ASSERT_NE(config, nullptr);
        auto text = read_file(sample);
        syntax::SyntaxHighlighter highlighter(*config);
        auto spans = highlighter.highlight_text(text);
        ASSERT_TRUE(spans.has_value()) << spans.error().to_string();
        EXPECT_FALSE(spans->empty());
        auto actual = snapshot(text, *spans);
        // Keeping the extension gives a.c and a.h separate snapshots, a.c.txt and a.h.txt.
        auto golden = root / "golden" / (sample.filename().string() + ".txt");
        if (update) {
            std::ofstream(golden, std::ios::binary) << actual;
            continue;
        }
        EXPECT_EQ(actual, read_file(golden));
    }
}

} // namespace
