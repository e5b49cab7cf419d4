// `cat` of a 10 MB text file as the user waits for it: through the terminal session (parsed
// into the grid and history while the screen is copied every 16 ms), and through the
// terminal view in a window (polled, drawn and rasterised every 16 ms until the last frame
// shows the end), beside the raw rate at which the same output can be read from a
// pseudo-terminal without parsing it, in the same run. Prints the rates and their ratios to
// the raw read, and the parse alone (the same text fed straight into the terminal state)
// beside the parser library on its own (its state layer with callbacks that keep nothing,
// and with its own screen and scrollback) to tell the parser's share.

#include "terminal/core/pty.h"
#include "terminal/core/term.h"
#include "terminal/session.h"
#include "view_window.h"

#include <vterm.h>

#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;
constexpr int kRuns = 5;
const terminal::session::TerminalSize kSize { 120, 32, 8, 16 };

std::string line_text(int line)
{
    return fmt::format(
        "line {}: the quick brown fox jumps over the lazy dog {}", line, std::string(std::size_t(line % 40), 'x'));
}

// A text file and a login shell that prints it.
struct Fixture {
    fs::path dir;
    std::size_t bytes = 0;

    Fixture()
    {
        char pattern[] = "/tmp/norla-terminal-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream text(dir / "input.txt", std::ios::binary);
        for (int line = 0; bytes < kFileBytes; ++line) {
            const std::string row = line_text(line) + "\n";
            text << row;
            bytes += row.size();
        }
        const auto shell = dir / "shell.sh";
        std::ofstream(shell) << "#!/bin/sh\nexec cat '" << (dir / "input.txt").string() << "'\n";
        chmod(shell.c_str(), 0755);
        setenv("SHELL", shell.c_str(), 1);
    }

    ~Fixture() { fs::remove_all(dir); }
};

// Median seconds of `runs` runs of `run`.
double median_seconds(const std::function<void()>& run)
{
    std::vector<double> seconds;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// The same shell on a pseudo-terminal, its output read and dropped.
void read_raw(const Fixture& fixture)
{
    terminal::core::SpawnOptions options;
    options.working_directory = fixture.dir;
    auto pty = terminal::core::Pty::spawn(options, terminal::session::window_size_of(kSize), 0);
    if (!pty) {
        fmt::print(stderr, "{}\n", pty.error().to_string());
        std::exit(1);
    }
    std::vector<char> buffer(64 * 1024);
    while (true) {
        pollfd ready { pty->master_fd(), POLLIN, 0 };
        poll(&ready, 1, -1);
        const ssize_t got = read(pty->master_fd(), buffer.data(), buffer.size());
        if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
            continue;
        break; // EIO: the program ended and its side closed
    }
}

void cat_through_session(const Fixture& fixture)
{
    auto session = terminal::session::TerminalSession::spawn(fixture.dir, kSize);
    if (!session) {
        fmt::print(stderr, "{}\n", session.error().to_string());
        std::exit(1);
    }
    while (!session->exit_message()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        if (session->poll().needs_redraw) [[maybe_unused]]
            volatile auto cells = session->snapshot().cells.size();
    }
}

// The view as the window runs it: every 16 ms a poll, a frame and its rasterisation,
// until the frame that shows the program's end.
void cat_through_view(const Fixture& fixture)
{
    gui::test::TestApp t;
    auto terminal = terminal::bench::open_terminal_window(t, fixture.dir, kSize.columns, kSize.rows);
    auto next_frame = Clock::now();
    while (!terminal.state(t).snapshot().exit_message) {
        next_frame = std::max(next_frame + terminal::terminal_view::kPollInterval, Clock::now());
        std::this_thread::sleep_until(next_frame);
        t.advance_clock(terminal::terminal_view::kPollInterval);
        terminal.window.draw();
        [[maybe_unused]] volatile auto width = terminal.rasterise().pixel_width();
    }
}

void parse_only(const std::string& text)
{
    terminal::core::Term term(
        terminal::core::Config { .scrollback_lines = 20000 }, kSize.columns, kSize.rows, [](terminal::core::Event) {});
    // The pseudo-terminal hands output over in pieces of about this size.
    for (std::size_t at = 0; at < text.size(); at += 4096)
        term.feed(std::string_view(text).substr(at, 4096));
    [[maybe_unused]] volatile int lines = term.history_size();
}

// The parser library fed the same pieces: `screen` keeps its own cells and history.
void library_only(const std::string& text, bool screen)
{
    VTerm* vt = vterm_new(kSize.rows, kSize.columns);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    // Without a scroll callback the library moves and erases through the others.
    static const VTermStateCallbacks kNothing {
        .putglyph = [](VTermGlyphInfo*, VTermPos, void*) { return 1; },
        .scrollrect = [](VTermRect, int, int, void*) { return 1; },
        .moverect = [](VTermRect, VTermRect, void*) { return 1; },
        .erase = [](VTermRect, int, void*) { return 1; },
    };
    static const VTermScreenCallbacks kDropHistory { .sb_pushline
        = [](int, const VTermScreenCell*, void*) { return 1; } };
    if (screen) {
        VTermScreen* cells = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(cells, &kDropHistory, nullptr);
        vterm_screen_reset(cells, 1);
    } else {
        vterm_state_set_callbacks(state, &kNothing, nullptr);
        vterm_state_reset(state, 1);
    }
    for (std::size_t at = 0; at < text.size(); at += 4096) {
        const auto piece = std::string_view(text).substr(at, 4096);
        vterm_input_write(vt, piece.data(), piece.size());
    }
    vterm_free(vt);
}

double mib_per_second(std::size_t bytes, double seconds)
{
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}

} // namespace

int main()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Fixture fixture;
    std::string text;
    for (int line = 0; text.size() < kFileBytes; ++line)
        text += line_text(line) + "\r\n";

    const double raw = median_seconds([&] { read_raw(fixture); });
    const double ours = median_seconds([&] { cat_through_session(fixture); });
    const double view = median_seconds([&] { cat_through_view(fixture); });
    const double parse = median_seconds([&] { parse_only(text); });
    const double state = median_seconds([&] { library_only(text, false); });
    const double screen = median_seconds([&] { library_only(text, true); });

    const double raw_rate = mib_per_second(fixture.bytes, raw);
    const double ours_rate = mib_per_second(fixture.bytes, ours);
    fmt::print("cat of {:.1f} MiB, {}x{} terminal, median of {} runs\n", double(fixture.bytes) / (1 << 20),
        kSize.columns, kSize.rows, kRuns);
    fmt::print("  raw pseudo-terminal read   {:7.1f} MiB/s\n", raw_rate);
    fmt::print("  through the session        {:7.1f} MiB/s   ratio {:.2f}x raw\n", ours_rate, ours_rate / raw_rate);
    const double view_rate = mib_per_second(fixture.bytes, view);
    fmt::print("  through session and view   {:7.1f} MiB/s   ratio {:.2f}x raw\n", view_rate, view_rate / raw_rate);
    const double parse_rate = mib_per_second(text.size(), parse);
    const double state_rate = mib_per_second(text.size(), state);
    fmt::print("  parse into the grid alone  {:7.1f} MiB/s\n", parse_rate);
    fmt::print(
        "  libvterm state layer alone {:7.1f} MiB/s   ours {:.2f}x its time\n", state_rate, state_rate / parse_rate);
    fmt::print("  libvterm with its screen   {:7.1f} MiB/s\n", mib_per_second(text.size(), screen));
    return 0;
}
