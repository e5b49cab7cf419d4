// Parsing speed of large markdown documents, beside the cmark-gfm library's own parse of
// the same text with the same extensions and options (its tree only, as ours is the tree
// and then our model): once with the library's allocator as its own program runs it, once
// with the arena our parse gives it, which is the stricter anchor. Each anchor row prints
// the ratio of our time to the library's. Our parse read on one thread alone prints the
// ratio of the parse (which cuts a long text into pieces side by side where it can) to
// it: the README and the dense text hold details blocks, which leave only short texts
// between them, and centred groups, so they are never cut and must cost what one thread
// costs; the README without its details blocks is cut at its headings. The pieces are
// converted on a pool of the application's background pool's size. Then the cost of a
// parsed-document cache hit.

#include "gfm_markdown_viewer/cmark_arena.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

platform::ThreadPool background_pool(std::max(2u, std::thread::hardware_concurrency()) - 1);
const platform::UsePartsPool use_background_pool(platform::PartsPool::Compute, background_pool);

const char* const kHeader = "<div align=\"center\">\n\n"
                            "<picture>\n"
                            "  <source media=\"(prefers-color-scheme: dark)\" srcset=\"docs/logo-dark.svg\">\n"
                            "  <img src=\"docs/logo.svg\" width=\"240\" alt=\"Project\">\n"
                            "</picture>\n\n"
                            "[![CI](https://img.shields.io/badge/ci-passing-green.svg)](https://ci.example.com)\n"
                            "[![License](https://img.shields.io/badge/license-MIT-blue.svg)](LICENSE)\n\n"
                            "</div>\n\n"
                            "# Project\n\n";

// A section in the proportions of a real README: mostly prose, a list, a code block,
// and now and then a table or a collapsible section.
std::string readme_section(int n)
{
    const std::string i = std::to_string(n);
    std::string s = "## Topic " + i
        + "\n\n"
          "This section explains how the tool handles case "
        + i
        + ". It reads the configuration from "
          "`config.toml`, merges it with the defaults and reports *every* problem it finds, so that a "
          "broken setup is caught **before** anything is written. See [the guide](https://example.com/guide/"
        + i
        + ") for the full list of options, or open an issue at https://example.com/issues if something is unclear.\n"
          "Most users never need to change these values; the defaults are chosen to be safe on small machines.\n\n"
          "When the input is large, the tool works in chunks and shows its progress. \"Chunks\" are processed "
          "in order -- never in parallel -- so the output stays deterministic...\n\n"
          "- Run `tool check` to validate the configuration.\n"
          "- Run `tool build --release` for an optimised build.\n"
          "- [x] Document the flags of case "
        + i
        + "\n"
          "- [ ] Add an example for ~~old~~ new users\n\n"
          "```bash\n"
          "tool check --config config.toml\n"
          "tool build --release --jobs 4\n"
          "```\n\n"
          "If the build fails, the log names the step that failed and the command to run it again.<br>\n"
          "The exit status is non-zero in that case.\n\n";
    if (n % 4 == 0)
        s += "| Option | Default | Meaning |\n|:--|:-:|--:|\n"
             "| `jobs` | 4 | parallel steps |\n| `cache` | on | reuse results |\n| `colour` | auto | coloured output "
             "|\n\n";
    if (n % 8 == 0)
        s += "<details>\n<summary>Troubleshooting " + i
            + "</summary>\n\n"
              "Delete the cache folder and run the build again.\n\n</details>\n\n";
    return s;
}

// Every construct in every kilobyte: the parser's worst realistic density.
std::string dense_section(int n)
{
    const std::string i = std::to_string(n);
    return "<div align=\"center\">\n\n[![b](https://img.shields.io/badge/" + i
        + ".svg)](https://ci.example.com)\n"
          "<img src=\"docs/logo-"
        + i
        + ".png\" width=\"120\" alt=\"Logo\">\n\n</div>\n\n"
          "## Section "
        + i + "\n\nThis is **section " + i + "** with *how*, `code`, [docs](https://e.com/" + i
        + " \"Docs\") and www.example.org. \"Smart\" -- dashes...\nA ~~struck~~ line  \nthen more<br>after.\n\n"
          "- [x] done "
        + i
        + "\n- [ ] open\n  - nested `code`\n1. first\n2. second\n\n"
          "| A | B |\n|:--|--:|\n| `a` | 1 |\n\n```rust\nfn main() {}\n```\n\n> Quoted [link](#a).\n\n"
          "<details>\n<summary>More "
        + i + "</summary>\n\nHidden *text*.\n\n</details>\n\n---\n\n";
}

template<typename Section> std::string document_of_size(std::size_t bytes, Section section)
{
    std::string text = kHeader;
    for (int n = 0; text.size() < bytes; ++n)
        text += section(n);
    return text;
}

using Clock = std::chrono::steady_clock;

double ms_per_iteration(Clock::time_point start, const benchmark::State& state)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
}

// Our mean time per document, for its anchor row.
std::map<std::string, double>& our_times()
{
    static std::map<std::string, double> times;
    return times;
}

void parse_benchmark(benchmark::State& state, const std::string& name, const std::string& text)
{
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(gfm_markdown_viewer::parse_gfm(text));
    our_times()[name] = ms_per_iteration(start, state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Our parse on the calling thread alone, after `parse_benchmark` of the same document.
void one_thread_benchmark(benchmark::State& state, const std::string& name, const std::string& text)
{
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(gfm_markdown_viewer::parse_gfm_on_one_thread(text));
    const double one_thread = ms_per_iteration(start, state);
    if (auto ours = our_times().find(name); ours != our_times().end())
        state.counters["parse_over_one_thread"] = ours->second / one_thread;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The library's parse with the same extensions and options as ours: with its own
// allocator, the tree freed, as its own program calls it; or with our arena, whose
// memory is taken back at once.
enum class Allocator { Library, Arena };

void cmark_benchmark(benchmark::State& state, const std::string& name, const std::string& text, Allocator allocator)
{
    cmark_gfm_core_extensions_ensure_registered();
    const auto start = Clock::now();
    for (auto _ : state) {
        const gfm_markdown_viewer::CmarkArenaScope arena;
        cmark_parser* parser = allocator == Allocator::Arena
            ? cmark_parser_new_with_mem(
                CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8, gfm_markdown_viewer::cmark_arena_allocator())
            : cmark_parser_new(CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8);
        for (const char* extension : { "table", "strikethrough", "autolink", "tasklist", "tagfilter" })
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(extension));
        cmark_parser_feed(parser, text.data(), text.size());
        cmark_node* document = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(document);
        cmark_parser_free(parser);
        if (allocator == Allocator::Library)
            cmark_node_free(document);
    }
    const double anchor = ms_per_iteration(start, state);
    if (auto ours = our_times().find(name); ours != our_times().end())
        state.counters["ours_over_cmark"] = ours->second / anchor;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

const std::string& readme_1mb()
{
    static const std::string text = document_of_size(1 << 20, readme_section);
    return text;
}

// The README's sections without their collapsible sections: a text cut at its headings.
const std::string& headed_readme_1mb()
{
    static const std::string text = document_of_size(1 << 20, [](int n) {
        std::string section = readme_section(n);
        return section.substr(0, section.find("<details>"));
    });
    return text;
}

const std::string& dense_1mb()
{
    static const std::string text = document_of_size(1 << 20, dense_section);
    return text;
}

void BM_ParseReadme1MB(benchmark::State& state)
{
    parse_benchmark(state, "readme", readme_1mb());
}
BENCHMARK(BM_ParseReadme1MB)->Unit(benchmark::kMillisecond);

void BM_ParseReadme1MBOnOneThread(benchmark::State& state)
{
    one_thread_benchmark(state, "readme", readme_1mb());
}
BENCHMARK(BM_ParseReadme1MBOnOneThread)->Unit(benchmark::kMillisecond);

void BM_CmarkParseReadme1MB(benchmark::State& state)
{
    cmark_benchmark(state, "readme", readme_1mb(), Allocator::Library);
}
BENCHMARK(BM_CmarkParseReadme1MB)->Unit(benchmark::kMillisecond);

void BM_CmarkArenaParseReadme1MB(benchmark::State& state)
{
    cmark_benchmark(state, "readme", readme_1mb(), Allocator::Arena);
}
BENCHMARK(BM_CmarkArenaParseReadme1MB)->Unit(benchmark::kMillisecond);

void BM_ParseHeadedReadme1MB(benchmark::State& state)
{
    parse_benchmark(state, "headed readme", headed_readme_1mb());
}
BENCHMARK(BM_ParseHeadedReadme1MB)->Unit(benchmark::kMillisecond);

void BM_ParseHeadedReadme1MBOnOneThread(benchmark::State& state)
{
    one_thread_benchmark(state, "headed readme", headed_readme_1mb());
}
BENCHMARK(BM_ParseHeadedReadme1MBOnOneThread)->Unit(benchmark::kMillisecond);

void BM_ParseDenseFeatures1MB(benchmark::State& state)
{
    parse_benchmark(state, "dense", dense_1mb());
}
BENCHMARK(BM_ParseDenseFeatures1MB)->Unit(benchmark::kMillisecond);

void BM_ParseDenseFeatures1MBOnOneThread(benchmark::State& state)
{
    one_thread_benchmark(state, "dense", dense_1mb());
}
BENCHMARK(BM_ParseDenseFeatures1MBOnOneThread)->Unit(benchmark::kMillisecond);

void BM_CmarkParseDenseFeatures1MB(benchmark::State& state)
{
    cmark_benchmark(state, "dense", dense_1mb(), Allocator::Library);
}
BENCHMARK(BM_CmarkParseDenseFeatures1MB)->Unit(benchmark::kMillisecond);

void BM_CmarkArenaParseDenseFeatures1MB(benchmark::State& state)
{
    cmark_benchmark(state, "dense", dense_1mb(), Allocator::Arena);
}
BENCHMARK(BM_CmarkArenaParseDenseFeatures1MB)->Unit(benchmark::kMillisecond);

// A comment-sized text already in the cache.
void BM_CacheHitComment(benchmark::State& state)
{
    const std::string text = readme_section(1);
    (void)gfm_markdown_viewer::parse_markdown_for_render(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(gfm_markdown_viewer::parse_markdown_for_render(text));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_CacheHitComment);

} // namespace

BENCHMARK_MAIN();
