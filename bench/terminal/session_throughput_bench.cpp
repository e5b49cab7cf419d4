// Throughput of a shell printing a large text file through the session into the grid
// (`cat` of 10 MB), while the screen is polled and copied the way the view does it; and,
// to tell the parser's share from the pseudo-terminal's, the same text parsed directly.

#include "terminal/core/term.h"
#include "terminal/session.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

struct Fixture {
    fs::path dir;

    Fixture()
    {
        char pattern[] = "/tmp/norla-terminal-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream text(dir / "input.txt", std::ios::binary);
        std::size_t written = 0;
        for (int line = 0; written < kFileBytes; ++line) {
            const std::string row = "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog "
                + std::string(std::size_t(line % 40), 'x') + "\n";
            text << row;
            written += row.size();
        }
        const auto shell = dir / "shell.sh";
        std::ofstream(shell) << "#!/bin/sh\nexec cat '" << (dir / "input.txt").string() << "'\n";
        chmod(shell.c_str(), 0755);
        setenv("SHELL", shell.c_str(), 1);
    }

    ~Fixture() { fs::remove_all(dir); }

    std::size_t file_size() const { return fs::file_size(dir / "input.txt"); }
};

void BM_CatLargeFile(benchmark::State& state)
{
    Fixture fixture;
    const terminal::session::TerminalSize size { 120, 32, 8, 16 };
    for (auto _ : state) {
        auto session = terminal::session::TerminalSession::spawn(fixture.dir, size);
        if (!session) {
            state.SkipWithError(session.error().to_string().c_str());
            return;
        }
        while (!session->exit_message()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            if (session->poll().needs_redraw)
                benchmark::DoNotOptimize(session->snapshot());
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.file_size()));
}

BENCHMARK(BM_CatLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ParseIntoGrid(benchmark::State& state)
{
    std::string text;
    for (int line = 0; text.size() < kFileBytes; ++line) {
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog "
            + std::string(std::size_t(line % 40), 'x') + "\r\n";
    }
    for (auto _ : state) {
        terminal::core::Term term(terminal::core::Config { 20000 }, 120, 32, [](terminal::core::Event) {});
        // The pseudo-terminal hands output over in pieces of about this size.
        for (std::size_t at = 0; at < text.size(); at += 4096)
            term.feed(std::string_view(text).substr(at, 4096));
        benchmark::DoNotOptimize(term.history_size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

BENCHMARK(BM_ParseIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
