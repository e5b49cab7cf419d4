// The frame of a full 240 × 70 terminal of coloured text, whole: the poll that copies the
// screen, the element's layout and paint into the scene, and the rasterisation into the
// window's pixels as the window does it (only where the frame differs from the one
// before). Two cases: a screen whose every row changed since the last frame (output
// scrolling by), and a repaint of an unchanged screen (a caret blink elsewhere, a hover). The shell is `cat` on a raw
// terminal, so each new screen is written to it and comes back as output. Prints the median and slowest frame.

#include "view_window.h"

#include "gui/scene.h"
#include "gui/text_system.h"
#include "terminal/colors.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <time.h>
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
// NORLA_BENCH_NO_ANCHOR leaves the anchor out, so a profile shows our frames alone.
const bool kWithAnchor = !std::getenv("NORLA_BENCH_NO_ANCHOR");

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
    std::vector<double> cpu_ms;
    std::vector<double> all_threads_ms; // the painting threads' CPU time too
    double damaged = 0; // share of the window painted, summed over the frames
};

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of this thread: on a shared machine the wall clock also counts the time the
// frame waited for a core.
double thread_cpu_ms()
{
    return cpu_ms(CLOCK_THREAD_CPUTIME_ID);
}

// CPU time of every thread of the program: bands of the window are painted on several.
double process_cpu_ms()
{
    return cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
}

void print(std::string_view name, Timing timing)
{
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    fmt::print("  {:<28} {:6.2f} ms (rasterisation {:5.2f} ms; CPU time {:5.2f} ms, all threads {:5.2f} ms), slowest "
               "{:6.2f} ms; {:.0f}% of the window painted\n",
        name, median(timing.frame_ms), median(timing.raster_ms), median(timing.cpu_ms), median(timing.all_threads_ms),
        *std::max_element(timing.frame_ms.begin(), timing.frame_ms.end()),
        100 * timing.damaged / double(timing.frame_ms.size()));
}

gui::Hsla to_gui(terminal::colors::Hsla c)
{
    return { c.h, c.s, c.l, c.a };
}

// The anchor: a screen drawn as a Qt program draws styled text, one line shaped by Qt's
// text layout per row with a run per style, cell backgrounds as rectangles, through the
// same rasteriser. Returns the milliseconds from the screen copy to the image.
double qt_layout_frame(
    gui::TextSystem& text_system, const terminal::session::ScreenSnapshot& snapshot, gui::Size size, float cell_height)
{
    const auto start = Clock::now();
    const auto palette = terminal::colors::TerminalPalette::default_palette();
    const std::string family = text_system.resolve_family(gui::kMonospaceFontFamily);
    const float advance = text_system.em_advance(gui::Font { family }, 14);
    gui::Scene scene;
    scene.push(
        { gui::QuadPrimitive { gui::bounds(0, 0, size.width, size.height), {}, to_gui(palette.background), {}, {} }, {},
            1 });
    std::size_t at = 0;
    for (std::size_t row = 0; row < snapshot.rows; ++row) {
        std::string text;
        std::vector<gui::TextRun> runs;
        for (; at < snapshot.cells.size() && snapshot.cells[at].row == row; ++at) {
            const auto& cell = snapshot.cells[at];
            const auto background = palette.resolve(cell.background, snapshot.colors);
            if (!(background == palette.background))
                scene.push({ gui::QuadPrimitive { gui::bounds(float(cell.column) * advance, float(row) * cell_height,
                                                      advance, cell_height),
                                 {}, to_gui(background), {}, {} },
                    {}, 1 });
            gui::TextRun run;
            run.len = 1;
            run.font = gui::Font { family,
                terminal::core::has_flag(cell.flags, terminal::core::CellFlag::Bold) ? gui::FontWeight::Bold
                                                                                     : gui::FontWeight::Normal };
            run.color = to_gui(palette.resolve(cell.foreground, snapshot.colors));
            if (!runs.empty() && runs.back().font == run.font && runs.back().color == run.color)
                ++runs.back().len;
            else
                runs.push_back(run);
            text += char(cell.character < 128 ? cell.character : U'?');
        }
        const gui::ShapedLine line = text_system.shape_line(text, 14, runs);
        scene.push(
            { gui::TextPrimitive { line.data(), { 0, float(row) * cell_height }, text, runs.front().color }, {}, 1 });
    }
    [[maybe_unused]] volatile auto width = gui::render_scene(scene, size, 1, gui::white()).pixel_width();
    return ms_since(start);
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
    terminal::bench::WindowPixels pixels;
    auto present = [&](Timing& timing) {
        pixels.present(terminal.window.window());
        timing.damaged += pixels.damaged_share();
    };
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

    // Screens `first` … `first + kFrames - 1`, each a frame whose every row changed.
    auto every_row_changed = [&](int first, Timing& timing) {
        for (int frame = first; frame < first + kFrames; ++frame) {
            send(frame);
            wait_parsed(frame);
            const auto start = Clock::now();
            const double cpu_start = thread_cpu_ms();
            const double process_start = process_cpu_ms();
            t.advance_clock(terminal::terminal_view::kPollInterval);
            terminal.window.draw();
            const auto raster_start = Clock::now();
            present(timing);
            timing.raster_ms.push_back(ms_since(raster_start));
            timing.frame_ms.push_back(ms_since(start));
            timing.cpu_ms.push_back(thread_cpu_ms() - cpu_start);
            timing.all_threads_ms.push_back(process_cpu_ms() - process_start);
            if (frame_shown(terminal.state(t).snapshot()) != frame) {
                fmt::print(stderr, "frame {} did not show its screen\n", frame);
                std::exit(1);
            }
        }
    };
    Timing changed;
    every_row_changed(1, changed);
    // The same on the UI thread alone, as a machine without spare cores paints it.
    Timing one_thread;
    pixels.set_threads(1);
    every_row_changed(kFrames + 1, one_thread);
    pixels.set_threads(0);

    Timing repaint;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        const double process_start = process_cpu_ms();
        terminal.window.window().refresh();
        terminal.window.draw();
        const auto raster_start = Clock::now();
        present(repaint);
        repaint.raster_ms.push_back(ms_since(raster_start));
        repaint.frame_ms.push_back(ms_since(start));
        repaint.cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        repaint.all_threads_ms.push_back(process_cpu_ms() - process_start);
    }

    const auto size = terminal.window.window().viewport_size();
    // The anchor on screens like those, each shaped anew as each frame's rows changed.
    std::vector<double> anchor_ms;
    const float cell_height = float(terminal.state(t).size().cell_height);
    for (int frame = 2 * kFrames + 1; frame <= (kWithAnchor ? 3 * kFrames : 2 * kFrames); ++frame) {
        send(frame);
        wait_parsed(frame);
        t.advance_clock(terminal::terminal_view::kPollInterval);
        anchor_ms.push_back(qt_layout_frame(t.app().text_system(), terminal.state(t).snapshot(), size, cell_height));
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    fmt::print("frame of a {}x{} terminal of coloured text ({}x{} px), median of {} frames\n", kColumns, kRows,
        size.width, size.height, kFrames);
    print("every row changed", changed);
    print("the same on one thread", one_thread);
    print("unchanged screen repainted", repaint);
    if (anchor_ms.empty()) {
        fs::remove_all(dir);
        return 0;
    }
    const double anchor = anchor_ms[anchor_ms.size() / 2];
    fmt::print("  {:<28} {:6.2f} ms (the same screens as Qt text layouts, a run per style)\n", "anchor", anchor);
    fmt::print("  ratio, changed frame to anchor: {:.2f}\n", median(changed.frame_ms) / anchor);
    fs::remove_all(dir);
    return 0;
}
