// Outside markdown at its worst, beside the programs a user would otherwise run on the
// same file: finding line-reference links in 32,000 links and in 3 MB of reference
// definitions (against `grep -oE`), and the time and peak memory of parsing texts that
// ask the parser for the most memory per byte (one-character lines and paragraphs, list
// items, quotes, nesting, brackets, emphasis, autolink starts, table pipes, entities),
// prose and a README (against the `cmark-gfm` program with the same extensions), with
// how much of each text the parse shows within its budget.
// Run: build/release/bench/gfm_markdown_viewer/markdown_bounds_bench

#include "bench/support/run_program.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/preview_segments.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `argv` with standard output to /dev/null; its time and peak resident size.
bench::ProgramRun run_program(const std::vector<std::string>& argv)
{
    auto run = bench::run_to_dev_null(argv);
    if (!run) {
        std::fprintf(stderr, "cannot run %s\n", argv[0].c_str());
        std::exit(1);
    }
    return *run;
}

struct ParseFigures {
    double ms = 0;
    double peak_growth_mb = 0; // resident growth while parsing
    double held_mb = 0; // heap held after the parse: the document and kept parser memory
    double left_out_mb = 0; // what the closing note says was not shown
};

// "… 737 KB of this text are not shown …" at the end of a parse that kept a beginning.
double left_out_mb(const gfm_markdown_viewer::Blocks& blocks)
{
    if (blocks.empty() || !blocks.back().as<gfm_markdown_viewer::Block::Paragraph>())
        return 0;
    const std::string note
        = gfm_markdown_viewer::inline_to_plain_text(blocks.back().as<gfm_markdown_viewer::Block::Paragraph>()->inlines);
    if (note.find("of this text are not shown") == std::string::npos)
        return 0;
    const std::size_t number = note.find(' ') + 1;
    const double value = std::atof(note.c_str() + number);
    return note.find(" KB", number) < note.find(" MB", number) ? value / 1024 : value;
}

// Heap blocks in use, the large ones that live in their own mappings included.
std::size_t heap_in_use()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Parses `text` in a child process, so that its peak is this parse's alone.
ParseFigures parse_in_child(const std::string& text)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        const auto heap_before = heap_in_use();
        const auto start = Clock::now();
        auto document = gfm_markdown_viewer::parse_markdown(text);
        ParseFigures figures;
        figures.ms = ms_since(start);
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        figures.peak_growth_mb = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
        figures.held_mb = double(heap_in_use() - heap_before) / (1024.0 * 1024.0);
        figures.left_out_mb = left_out_mb(*document);
        (void)!write(pipe_fds[1], &figures, sizeof figures);
        _exit(document ? 0 : 1);
    }
    ParseFigures figures;
    close(pipe_fds[1]);
    (void)!read(pipe_fds[0], &figures, sizeof figures);
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    return figures;
}

std::string write_temp(const fs::path& dir, const std::string& name, const std::string& text)
{
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string links_text()
{
    std::string text;
    for (int i = 1; i <= 32'000; ++i)
        text += "https://github.com/o/r/blob/main/f.rs#L" + std::to_string(i) + " ";
    return text;
}

std::string reference_definitions_text()
{
    std::string text;
    for (int i = 0; text.size() < 3'000'000; ++i)
        text += "[r" + std::to_string(i) + "]: http://example.com/" + std::to_string(i) + "\n";
    return text;
}

std::string readme_text()
{
    std::string text;
    for (int n = 0; text.size() < (1u << 20); ++n) {
        const auto i = std::to_string(n);
        text += "## Topic " + i + "\n\nThis section explains case " + i
            + " with *emphasis*, `code` and [a link](https://example.com/" + i
            + ").\nA second line of the paragraph.\n\n- [x] done\n- [ ] open\n\n```sh\ntool check\n```\n\n"
              "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    }
    return text;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/norla-markdown-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);

    std::printf("Line-reference link scan (best of 3) vs grep -oE on the same file\n");
    for (const auto& [name, text] : { std::pair { "32,000 links", links_text() },
             std::pair { "3 MB reference definitions", reference_definitions_text() } }) {
        const auto file = write_temp(dir, "scan.md", text);
        double ours = 1e9, grep = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            auto found = gfm_markdown_viewer::extract_github_blob_line_references(text);
            ours = std::min(ours, ms_since(start));
            grep = std::min(grep, run_program({ "grep", "-oE", "https?://[^[:space:]]+", file }).ms);
            if (found.size() > text.size())
                return 1;
        }
        std::printf("  %-28s ours %8.1f ms   grep %8.1f ms   ratio %.2f\n", name, ours, grep, ours / grep);
    }

    std::printf("\nParsing: time and peak memory vs cmark-gfm (same extensions) on the same file\n");
    const auto empty = write_temp(dir, "empty.md", "");
    const auto cmark_args = [](const std::string& file) {
        return std::vector<std::string> { "cmark-gfm", "--smart", "-e", "table", "-e", "strikethrough", "-e",
            "autolink", "-e", "tasklist", "-e", "tagfilter", file };
    };
    const double cmark_baseline = run_program(cmark_args(empty)).peak_mb;
    const auto repeated = [](std::string_view unit, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + unit.size());
        while (text.size() < bytes)
            text += unit;
        return text;
    };
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    std::string prose;
    for (std::size_t i = 0; prose.size() < kMiB; ++i)
        prose += "A sentence of plain prose that runs on, as a long comment does, word " + std::to_string(i) + ".\n";
    const std::pair<std::string, std::string> shapes[] = {
        { "\"a\\n\" lines (1 MiB)", repeated("a\n", kMiB) },
        { "\"a\\n\" lines (8 MiB)", repeated("a\n", 8 * kMiB) },
        { "\"a\\n\\n\" paragraphs (1 MiB)", repeated("a\n\n", kMiB) },
        { "\"- a\\n\" items (1 MiB)", repeated("- a\n", kMiB) },
        { "\"> a\\n\" quote lines (1 MiB)", repeated("> a\n", kMiB) },
        { "\"- > - a\\n\" nesting (1 MiB)", repeated("- > - a\n", kMiB) },
        { "\"[\" (1 MiB)", repeated("[", kMiB) },
        { "\"*a* \" (1 MiB)", repeated("*a* ", kMiB) },
        { "\"www \" (1 MiB)", repeated("www ", kMiB) },
        { "\"|a\\n\" (1 MiB)", repeated("|a\n", kMiB) },
        { "\"&amp;\" (1 MiB)", repeated("&amp;", kMiB) },
        { "prose (1 MiB)", prose },
        { "README (1 MiB)", readme_text() },
    };
    for (const auto& [name, text] : shapes) {
        const auto file = write_temp(dir, "parse.md", text);
        const auto ours = parse_in_child(text);
        const auto cmark = run_program(cmark_args(file));
        const double input_mb = double(text.size()) / (1024.0 * 1024.0);
        const double cmark_growth = cmark.peak_mb - cmark_baseline;
        const double shown = 100 * (1 - ours.left_out_mb / input_mb);
        std::printf("  %-32s ours %7.1f ms, peak +%6.1f MB (%4.0f B/B), shown %3.0f%%, held after %6.1f MB   "
                    "cmark-gfm %7.1f ms, peak +%6.1f MB   ratio time %.2f, memory %.2f\n",
            name.c_str(), ours.ms, ours.peak_growth_mb, ours.peak_growth_mb / input_mb, shown, ours.held_mb, cmark.ms,
            cmark_growth, ours.ms / cmark.ms, ours.peak_growth_mb / cmark_growth);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
