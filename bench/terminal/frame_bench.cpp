// The frame of a full 240 × 70 terminal of coloured text, whole: the poll that copies the
// screen, the element's layout and paint into the scene, and the rasterisation. Two cases:
// a screen whose every row changed since the last frame (output scrolling by), and a
// repaint of an unchanged screen. The shell is `cat` on a raw terminal, so each new screen
// is written to it and comes back as output. Prints the median and slowest frame.

#include "view_window.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using terminal::bench::ViewWindow;

constexpr int kColumns = 240;
constexpr int kRows = 70;
constexpr int kWordsPerRow = kColumns / 8;
// Frames of each case; more under a profiler (NORLA_BENCH_FRAMES).
const int kFrames = std::getenv("NORLA_BENCH_FRAMES") ? std::max(1, std::atoi(std::getenv("NORLA_BENCH_FRAMES"))) : 60;

// Screen `frame`: every row 30 words of 8 columns in 256-colour foregrounds, some on a
// coloured background, some bold; the last word of the screen is the frame's number.
std::string screen_text(int frame)
{
    std::string text = "\x1b[H";
    for (int row = 0; row < kRows; ++row) {
        for (int word = 0; word < kWordsPerRow; ++word) {
            const int tone = 16 + (row * 7 + word * 11 + frame) % 216;
            text += fmt::format("\x1b[0;38;5;{}m", tone);
            if (word % 3 == 0)
                text += fmt::format("\x1b[48;5;{}m", 232 + (row + word) % 24);
            if (word % 5 == 0)
                text += "\x1b[1m";
            if (row == kRows - 1 && word == kWordsPerRow - 1)
                text += fmt::format("{:07} ", frame);
            else
                text += fmt::format("{:c}{:06} ", char('a' + (row + word + frame) % 26), row * 100 + word);
        }
        if (row + 1 < kRows)
            text += "\x1b[0m\r\n";
    }
    return text + "\x1b[0m";
}

// The number the last word of the shown screen carries, when it carries one.
std::optional<int> frame_shown(const terminal::session::ScreenSnapshot& snapshot)
{
    std::string digits;
    for (const auto& cell : snapshot.cells) {
        if (cell.row == kRows - 1 && cell.column >= kColumns - 8 && cell.column < kColumns - 1)
            digits += char(cell.character);
    }
    if (digits.size() != 7 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::nullopt;
    return std::stoi(digits);
}

struct Timing {
    std::vector<double> frame_ms;
    std::vector<double> raster_ms;
};

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(std::string_view name, Timing timing)
{
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    fmt::print("  {:<34} {:6.2f} ms (rasterisation {:5.2f} ms), slowest {:6.2f} ms\n", name, median(timing.frame_ms),
        median(timing.raster_ms), *std::max_element(timing.frame_ms.begin(), timing.frame_ms.end()));
}

} // namespace

int main()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char pattern[] = "/tmp/norla-terminal-frame-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const auto shell = dir / "shell.sh";
    std::ofstream(shell) << "#!/bin/sh\nstty raw -echo\nexec cat\n";
    chmod(shell.c_str(), 0755);
    setenv("SHELL", shell.c_str(), 1);

    gui::test::TestApp t;
    ViewWindow terminal = terminal::bench::open_terminal_window(t, dir, kColumns, kRows);
    auto send = [&](int frame) {
        terminal.view.update(t.app(),
            [&](terminal::terminal_view::TerminalView& view, auto&) { view.session()->send_text(screen_text(frame)); });
    };
    // Waits, untimed, until the terminal parsed screen `frame`.
    auto wait_parsed = [&](int frame) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        auto& view = const_cast<terminal::terminal_view::TerminalView&>(terminal.state(t));
        while (frame_shown(view.session()->snapshot()) != frame) {
            if (Clock::now() > deadline) {
                fmt::print(stderr, "screen {} never arrived\n", frame);
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The event loop tells the view after the whole piece it read is parsed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // `stty` runs before `cat`: what is written earlier is echoed once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Timing changed;
    for (int frame = 1; frame <= kFrames; ++frame) {
        send(frame);
        wait_parsed(frame);
        const auto start = Clock::now();
        t.advance_clock(terminal::terminal_view::kPollInterval);
        terminal.window.draw();
        const auto raster_start = Clock::now();
        [[maybe_unused]] volatile auto width = terminal.rasterise().pixel_width();
        changed.raster_ms.push_back(ms_since(raster_start));
        changed.frame_ms.push_back(ms_since(start));
        if (frame_shown(terminal.state(t).snapshot()) != frame) {
            fmt::print(stderr, "frame {} did not show its screen\n", frame);
            return 1;
        }
    }

    Timing repaint;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = Clock::now();
        terminal.window.window().refresh();
        terminal.window.draw();
        const auto raster_start = Clock::now();
        [[maybe_unused]] volatile auto width = terminal.rasterise().pixel_width();
        repaint.raster_ms.push_back(ms_since(raster_start));
        repaint.frame_ms.push_back(ms_since(start));
    }

    const auto size = terminal.window.window().viewport_size();
    fmt::print("frame of a {}x{} terminal of coloured text ({}x{} px), median of {} frames\n", kColumns, kRows,
        size.width, size.height, kFrames);
    print("every row changed", changed);
    print("unchanged screen repainted", repaint);
    fs::remove_all(dir);
    return 0;
}
