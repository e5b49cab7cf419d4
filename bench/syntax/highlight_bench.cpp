// Highlighting 50,000-line C++ and TypeScript files from scratch, and the window a
// viewport pass highlights after a one-character edit (100 visible lines, and those
// lines with the 100-line margins on both sides).

#include <benchmark/benchmark.h>

#include <string>

#include "syntax/highlighter.h"
#include "syntax/languages.h"

namespace {

constexpr int kLines = 50000;

std::string cpp_source(int lines)
{
    std::string out = "#include <vector>\n#include <string>\n\nnamespace demo {\n";
    int line = 4;
    for (int i = 0; line + 10 <= lines; ++i, line += 10) {
        out += "// Computes the value of item " + std::to_string(i) + ".\n";
        out += "static int compute_" + std::to_string(i) + "(const std::vector<int>& items, int factor) {\n";
        out += "    int total = 0;\n";
        out += "    for (auto item : items) {\n";
        out += "        if (item > " + std::to_string(i % 97) + ") total += item * factor;\n";
        out += "    }\n";
        out += "    std::string label = \"item\\t" + std::to_string(i) + "\";\n";
        out += "    return total + static_cast<int>(label.size()) + MAX_ITEMS;\n";
        out += "}\n\n";
    }
    while (line++ < lines)
        out += "\n";
    return out + "}\n";
}

std::string typescript_source(int lines)
{
    std::string out = "import { readFile } from 'fs';\n\n";
    int line = 2;
    for (int i = 0; line + 10 <= lines; ++i, line += 10) {
        out += "/** Item number " + std::to_string(i) + ". */\n";
        out += "export interface Item" + std::to_string(i) + " { name: string; size: number }\n";
        out += "export async function load" + std::to_string(i) + "(path: string): Promise<number> {\n";
        out += "  const text = await readFile(path, 'utf8');\n";
        out += "  let total = 0;\n";
        out += "  for (const part of text.split(',')) {\n";
        out += "    total += part.length > " + std::to_string(i % 31) + " ? 1 : 0;\n";
        out += "  }\n";
        out += "  return total * `${path}`.length;\n";
        out += "}\n";
    }
    while (line++ < lines)
        out += "\n";
    return out;
}

const syntax::SyntaxLanguageConfig& config_for(int language)
{
    return language == 0 ? syntax::languages::cpp_config() : syntax::languages::typescript_config();
}

const std::string& source_for(int language)
{
    static const std::string cpp = cpp_source(kLines);
    static const std::string ts = typescript_source(kLines);
    return language == 0 ? cpp : ts;
}

// The text of `count` lines from line `first`, as a viewport pass builds it.
std::string window(const std::string& text, int first, int count)
{
    std::size_t start = 0;
    for (int line = 0; line < first; ++line)
        start = text.find('\n', start) + 1;
    std::size_t end = start;
    for (int line = 0; line < count; ++line)
        end = text.find('\n', end) + 1;
    return text.substr(start, end - start - 1);
}

void FullHighlight(benchmark::State& state)
{
    const auto& config = config_for(static_cast<int>(state.range(0)));
    const auto& text = source_for(static_cast<int>(state.range(0)));
    syntax::SyntaxHighlighter highlighter(config);
    for (auto _ : state) {
        auto lines = syntax::highlight_text_to_line_spans(highlighter, text);
        if (!lines)
            state.SkipWithError(lines.error().to_string().c_str());
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel(state.range(0) == 0 ? "cpp lines" : "typescript lines");
}
BENCHMARK(FullHighlight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ViewportAfterEdit(benchmark::State& state)
{
    const auto& config = config_for(static_cast<int>(state.range(0)));
    auto text = source_for(static_cast<int>(state.range(0)));
    auto count = static_cast<int>(state.range(1));
    syntax::SyntaxHighlighter highlighter(config);
    int edits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A one-character edit in the middle of the visible lines, then the window.
        auto at = text.find('\n', text.size() / 2) + 5;
        text.insert(at, 1, static_cast<char>('a' + edits++ % 26));
        auto visible = window(text, kLines / 2 - count / 2, count);
        state.ResumeTiming();
        auto lines = syntax::highlight_text_to_line_spans(highlighter, visible);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(state.range(0) == 0 ? "cpp lines" : "typescript lines");
}
BENCHMARK(ViewportAfterEdit)
    ->Args({ 0, 100 })
    ->Args({ 0, 300 })
    ->Args({ 1, 100 })
    ->Args({ 1, 300 })
    ->Unit(benchmark::kMillisecond);

} // namespace
