// What a drag of the terminal's split costs the UI thread with a full 20,000-line history:
// each frame one resize by a column, then the session's poll wraps one chunk of the
// history anew. Beside it, the same resizes with the whole history wrapped at once (what
// a terminal that rewraps everything on resize does, as this one did before). Prints the
// median and slowest frame of each and their ratio.

#include "terminal/core/term.h"
#include "terminal/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using terminal::core::Term;

constexpr int kRows = 50;
constexpr std::size_t kHistory = 20'000;
const int kFrames = std::getenv("NORLA_BENCH_FRAMES") ? std::max(1, std::atoi(std::getenv("NORLA_BENCH_FRAMES"))) : 60;

// A full history of lines between 20 and 200 columns, so most of them wrap at every width
// the drag passes.
std::unique_ptr<Term> filled_term(int columns)
{
    auto term = std::make_unique<Term>(
        terminal::core::Config { .scrollback_lines = kHistory }, columns, kRows, [](terminal::core::Event) {});
    std::string text;
    for (std::size_t line = 0; line < kHistory + kRows; ++line) {
        const std::size_t length = 20 + (line * 37) % 180;
        for (std::size_t c = 0; c < length; ++c)
            text += char('a' + (line + c) % 26);
        text += "\r\n";
        if (text.size() > (1 << 20)) {
            term->feed(text);
            text.clear();
        }
    }
    term->feed(text);
    return term;
}

struct DragTimes {
    double median_ms;
    double slowest_ms;
};

// `whole` finishes every rewrap inside the frame; otherwise a frame wraps one poll's chunk.
DragTimes drag(bool whole)
{
    const auto term = filled_term(120);
    std::vector<double> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Narrower then wider again, one column per frame, as a slow drag does.
        const int columns = 120 - (frame % 40 < 20 ? frame % 20 : 20 - frame % 20);
        const auto start = Clock::now();
        term->resize(columns, kRows);
        if (whole) {
            while (term->reflow_pending())
                term->continue_reflow(std::size_t(-1));
        } else if (term->reflow_pending()) {
            term->continue_reflow(terminal::session::TerminalSession::kReflowCellsPerPoll);
        }
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    return { frames[frames.size() / 2], frames.back() };
}

} // namespace

int main()
{
    const DragTimes deferred = drag(false);
    const DragTimes whole = drag(true);
    fmt::print("terminal resize with a {}-line history, {} frames of a drag\n", kHistory, kFrames);
    fmt::print(
        "  deferred rewrap (ours): median {:.2f} ms, slowest {:.2f} ms\n", deferred.median_ms, deferred.slowest_ms);
    fmt::print("  whole rewrap (anchor):  median {:.2f} ms, slowest {:.2f} ms\n", whole.median_ms, whole.slowest_ms);
    fmt::print("  ratio whole/deferred: median {:.1f}x, slowest {:.1f}x\n", whole.median_ms / deferred.median_ms,
        whole.slowest_ms / deferred.slowest_ms);
}
