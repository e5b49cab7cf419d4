// Highlighting 50,000-line C++ and TypeScript files from scratch beside the tree-sitter
// parse alone (what any parser-based tool pays for the same text: `syntax_plain_parse`, a
// process of its own with no other threads), re-highlighting after a one-character edit, and the window a viewport pass
// highlights after such an edit (100 visible lines, and those lines with the 100-line margins on both sides). The
// highlighter shares its query work with a pool sized as the application's background
// pool, as the editor's highlighting does. Beside them, how long texts that a parser or a
// query takes minutes over take to highlight or give up.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tree_sitter/api.h>

#include "bench_sources.h"
#include "platform/base/thread_pool.h"
#include "syntax/highlighter.h"
#include "syntax/languages.h"

namespace {

using syntax_bench::edit_middle;
using syntax_bench::kLines;
using syntax_bench::source_for;

const syntax::SyntaxLanguageConfig& config_for(int language)
{
    return language == 0 ? syntax::languages::cpp_config() : syntax::languages::typescript_config();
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

// Wall-clock seconds: what the user waits for, whatever threads the work runs on.
double wall_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Processor time of every thread of the process, given beside: it swings less with the
// machine's load, but a part run on other threads would hide from a one-thread clock.
double cpu_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A pool sized as the application's background pool, which the highlighter shares its
// query work with. Its jobs may outlast a highlight (the trees are freed after the spans):
// waiting for them keeps that work out of the next parse's time.
class Helpers {
public:
    // Every thread starts before anything is timed, as in a running application.
    Helpers()
    {
        std::latch started(kThreads);
        for (unsigned i = 0; i < kThreads; ++i)
            post([&started] { started.arrive_and_wait(); });
        wait_idle();
    }

    syntax::QuerySplit split()
    {
        return { [this](std::function<void()> job) { post(std::move(job)); } };
    }

    void wait_idle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            ++pending_;
        }
        pool_.post(std::move(job));
    }

    void job_done()
    {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0)
            idle_.notify_all();
    }

    static inline const unsigned kThreads = std::max(2u, std::thread::hardware_concurrency()) - 1;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t pending_ = 0;
    platform::ThreadPool pool_ { kThreads, [this] { job_done(); } };
};

Helpers& helpers()
{
    static Helpers instance;
    return instance;
}

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

// Parses `text` into a tree and frees it, as a plain parser run does.
void parse_only(TSParser* parser, const std::string& text)
{
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
}

struct PlainParse {
    double wall_ms = 0;
    double cpu_ms = 0;
};

// The anchor: a plain parse of the same text (after one edit with `edit`) in a process of
// its own, warmed by one untimed parse; the median of three. The parse in this process runs
// beside the pool's threads and after highlights, which is no plain parse.
PlainParse plain_parse(int language, bool edit)
{
    std::string command = std::string("'") + NORLA_PLAIN_PARSE + "' " + (language == 0 ? "cpp" : "typescript") + " 3"
        + (edit ? " edit" : "");
    std::vector<PlainParse> runs;
    if (FILE* child = ::popen(command.c_str(), "r")) {
        PlainParse run;
        while (std::fscanf(child, "%lf %lf", &run.wall_ms, &run.cpu_ms) == 2)
            runs.push_back(run);
        ::pclose(child);
    }
    if (runs.size() != 3)
        return {};
    std::ranges::sort(runs, {}, &PlainParse::wall_ms);
    return runs[1];
}

// Times the plain parse (another process) and highlighting the text whole, in turns,
// after one untimed round, each iteration after `prepare` (outside the timings), and
// reports both by wall clock and their ratio, with the ratio of their processor times
// beside, the lowest and highest ratio of one iteration, and the parse in this process for
// comparison. The processor time of a highlight includes its helpers' work that outlasts it.
template<typename Prepare>
void parse_beside_highlight(benchmark::State& state, TSParser* parser, syntax::SyntaxHighlighter& highlighter,
    const std::string& text, bool edit, Prepare prepare)
{
    const int language = static_cast<int>(state.range(0));
    // One round untimed: the first parse of a process pays for growing its heap, which
    // no later one does.
    parse_only(parser, text);
    benchmark::DoNotOptimize(syntax::highlight_text_to_line_spans(highlighter, text));
    helpers().wait_idle();
    double parse = 0, local_parse = 0, highlight = 0, parse_cpu = 0, highlight_cpu = 0;
    double lowest = 1e9, highest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlainParse anchor = plain_parse(language, edit);
        if (anchor.wall_ms <= 0)
            state.SkipWithError("the plain parse did not run");
        parse += anchor.wall_ms / 1000;
        parse_cpu += anchor.cpu_ms / 1000;
        prepare();
        double start = wall_seconds();
        parse_only(parser, text);
        local_parse += wall_seconds() - start;
        state.ResumeTiming();
        start = wall_seconds();
        double cpu_start = cpu_seconds();
        auto lines = syntax::highlight_text_to_line_spans(highlighter, text);
        double took = wall_seconds() - start;
        highlight += took;
        lowest = std::min(lowest, took * 1000 / anchor.wall_ms);
        highest = std::max(highest, took * 1000 / anchor.wall_ms);
        helpers().wait_idle();
        highlight_cpu += cpu_seconds() - cpu_start;
        if (!lines)
            state.SkipWithError(lines.error().to_string().c_str());
        benchmark::DoNotOptimize(lines);
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse * 1000 / n;
    state.counters["in_process_parse_ms"] = local_parse * 1000 / n;
    state.counters["highlight_ms"] = highlight * 1000 / n;
    state.counters["ratio"] = highlight / parse;
    state.counters["ratio_lowest"] = lowest;
    state.counters["ratio_highest"] = highest;
    state.counters["cpu_ratio"] = highlight_cpu / parse_cpu;
    state.SetLabel(language == 0 ? "cpp" : "typescript");
}

// Each iteration parses the text alone, then highlights it whole, and reports both times
// and their ratio.
void HighlightAgainstParse(benchmark::State& state)
{
    const auto& config = config_for(static_cast<int>(state.range(0)));
    const auto& text = source_for(static_cast<int>(state.range(0)));
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    ts_parser_set_language(parser.get(), config.language());
    syntax::SyntaxHighlighter highlighter(config);
    highlighter.set_query_split(helpers().split());
    parse_beside_highlight(state, parser.get(), highlighter, text, false, [] {});
}
BENCHMARK(HighlightAgainstParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A one-character edit in the middle of the file, then the whole file highlighted again
// by the highlighter that highlighted it before, beside parsing the edited text alone.
void RehighlightAfterEdit(benchmark::State& state)
{
    const auto& config = config_for(static_cast<int>(state.range(0)));
    auto text = source_for(static_cast<int>(state.range(0)));
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    ts_parser_set_language(parser.get(), config.language());
    syntax::SyntaxHighlighter highlighter(config);
    highlighter.set_query_split(helpers().split());
    if (!syntax::highlight_text_to_line_spans(highlighter, text))
        state.SkipWithError("the first highlight failed");
    int edits = 0;
    parse_beside_highlight(state, parser.get(), highlighter, text, true, [&] { edit_middle(text, edits); });
}
BENCHMARK(RehighlightAfterEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void ViewportAfterEdit(benchmark::State& state)
{
    const auto& config = config_for(static_cast<int>(state.range(0)));
    auto text = source_for(static_cast<int>(state.range(0)));
    auto count = static_cast<int>(state.range(1));
    syntax::SyntaxHighlighter highlighter(config);
    highlighter.set_query_split(helpers().split());
    int edits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A one-character edit in the middle of the visible lines, then the window.
        edit_middle(text, edits);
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

// Texts that a grammar's parser or its queries take minutes over, each highlighted with
// the default budget: how long the highlighter takes to give up, and where it gave up.
void PathologicalTextGivesUp(benchmark::State& state)
{
    struct Text {
        const char* label;
        const syntax::SyntaxLanguageConfig& config;
        std::string text;
    };
    auto repeated = [](std::string_view piece, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += piece;
        return out;
    };
    const Text texts[] = {
        { "swift operators (parse)", syntax::languages::swift_config(),
            "a" + repeated(" !== ", 5000) + "b\n" + repeated("<", 5000) + repeated(">", 5000) },
        { "julia comparisons (query)", syntax::languages::julia_config(), repeated("a<", 4000) },
        { "c# open type arguments (wrap-up)", syntax::languages::csharp_config(), repeated("<a ", 16000) },
        { "swift hashes (lexer)", syntax::languages::swift_config(), repeated("#", 48000) },
    };
    const auto& text = texts[state.range(0)];
    syntax::SyntaxHighlighter highlighter(text.config);
    std::optional<std::uint64_t> given_up;
    for (auto _ : state) {
        auto lines = syntax::highlight_text_to_line_spans(highlighter, text.text);
        given_up = highlighter.given_up_at();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["given_up_at"] = given_up ? static_cast<double>(*given_up) : -1;
    state.counters["bytes"] = static_cast<double>(text.text.size());
    state.SetLabel(text.label);
}
BENCHMARK(PathologicalTextGivesUp)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
