// What a user waits for in the editor on a 100,000-line C++ file with 2,000 changed
// lines: opening it (first painted frame, then the diff shown), a scrolling frame and a
// keystroke up to the next painted frame, and the memory it takes. Beside it, on the
// same file, what a user would otherwise run: `git diff` for the changes, and vim in a
// terminal for a keystroke and a one-line scroll (time until vim answers on its
// terminal). Prints each figure with the ratio. Run: build/…/bench/editor/editor_view_bench

#include "editor/editor.h"
#include "gui/test/test_app.h"
#include "tests/support/kit/kit_test_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kLines = 100000;
constexpr int kChangedEvery = 50; // 2,000 changed lines

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string source_line(int i, bool changed)
{
    switch (i % 8) {
    case 0:
        return "static int function_" + std::to_string(i) + "(int value)";
    case 1:
        return "{";
    case 2:
        return changed ? "    int total = value + " + std::to_string(i) + "; // adjusted"
                       : "    int total = value * " + std::to_string(i) + ";";
    case 3:
        return "    for (int step = 0; step < 8; ++step)";
    case 4:
        return changed ? "        total -= helper(step, \"changed " + std::to_string(i) + "\");"
                       : "        total += helper(step, \"label " + std::to_string(i) + "\");";
    case 5:
        return "    return total;";
    case 6:
        return "}";
    default:
        return "";
    }
}

std::string source(bool with_changes)
{
    std::string out;
    for (int i = 0; i < kLines; ++i)
        out += source_line(i, with_changes && i % kChangedEvery == 2) + "\n";
    return out;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

long rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Stats {
    double median = 0, p95 = 0;
};

Stats stats(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples[samples.size() * 95 / 100] };
}

// vim on a pseudo-terminal: the time from writing a key until vim's answer arrives.
class VimSession {
public:
    explicit VimSession(const std::string& file)
    {
        struct winsize size {
            40, 120, 0, 0
        };
        pid_ = forkpty(&fd_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            execlp("vim", "vim", "-u", "NONE", "-N", "-n", "-i", "NONE", file.c_str(), nullptr);
            _exit(127);
        }
        drain(1500ms);
    }
    ~VimSession()
    {
        if (pid_ > 0) {
            send("\x1b:q!\r");
            drain(200ms);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            close(fd_);
        }
    }
    bool ok() const { return pid_ > 0; }
    void send(std::string_view keys) { (void)!write(fd_, keys.data(), keys.size()); }
    // Milliseconds until the first byte of the answer to `keys`, then the rest is read.
    double answer_ms(std::string_view keys)
    {
        auto start = Clock::now();
        send(keys);
        struct pollfd p {
            fd_, POLLIN, 0
        };
        if (poll(&p, 1, 2000) <= 0)
            return -1;
        double elapsed = ms_since(start);
        drain(30ms);
        return elapsed;
    }
    void drain(std::chrono::milliseconds quiet)
    {
        char buffer[65536];
        struct pollfd p {
            fd_, POLLIN, 0
        };
        while (poll(&p, 1, static_cast<int>(quiet.count())) > 0)
            if (read(fd_, buffer, sizeof buffer) <= 0)
                return;
    }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
};

} // namespace

int main()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char folder[] = "/tmp/norla-editor-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::string repo = folder;
    std::string file = repo + "/big.cpp";
    std::string quiet = " >/dev/null 2>&1";
    std::string git = "git -C " + repo + " -c user.name=bench -c user.email=bench@example.com ";
    write_file(file, source(false));
    run(git + "init -q" + quiet);
    run(git + "add big.cpp" + quiet);
    run(git + "commit -qm base" + quiet);
    std::string text = source(true);
    write_file(file, text);
    double file_mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    // The anchor for seeing the changes.
    std::vector<double> git_runs;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        run(git + "diff --histogram -- big.cpp" + quiet);
        git_runs.push_back(ms_since(start));
    }
    double git_diff_ms = *std::min_element(git_runs.begin(), git_runs.end());

    gui::test::TestApp t;
    // The application is running when a file is opened: its window is up and an earlier
    // small file has been shown (language table, fonts and theme are loaded once).
    write_file(repo + "/small.cpp", "int main() { return 0; }\n");
    auto shown = std::make_shared<std::optional<gui::Entity<editor::Editor>>>();
    auto window = kit::test::open_kit_window(t,
        [shown](gui::Window&, gui::App&) -> gui::AnyElement {
            if (*shown)
                return gui::view(**shown);
            return gui::div();
        },
        { 1200, 800 });
    auto show = [&](const std::string& path) {
        auto load = editor::Editor::load_file_for_editor(repo, path);
        auto opened = editor::Editor::new_with_loaded_file(repo, path, std::move(load), t);
        *shown = opened;
        window.window().refresh();
        window.draw();
        return opened;
    };
    auto cold_start = Clock::now();
    show(repo + "/small.cpp");
    double cold_ms = ms_since(cold_start);
    t.run_until_parked();

    long rss_before = rss_kib();
    auto open_start = Clock::now();
    auto editor = show(file);
    double first_frame_ms = ms_since(open_start);
    // The re-diff waits for typing to stop (320 ms here); the clock is manual, so what is
    // timed is the work itself: bases, diffs, projection and the frame.
    t.run_until_parked();
    t.advance_clock(400ms);
    window.draw();
    double diff_shown_ms = ms_since(open_start);
    long rss_after = rss_kib();
    bool has_diff = editor.read(t).projection() != nullptr;

    std::vector<double> scroll;
    for (int i = 0; i < 300; ++i) {
        auto start = Clock::now();
        window.simulate_scroll({ 600, 400 }, { 0, i < 150 ? -60.f : 60.f });
        window.draw();
        scroll.push_back(ms_since(start));
    }

    editor.update(t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
        uint64_t caret = e.text().line_to_char(5102) + 8;
        e.set_selection({ caret, caret }, cx);
        e.ensure_cursor_visible_with_policy(editor::CaretPolicy::Margin);
    });
    window.draw();
    std::vector<double> keys;
    for (int i = 0; i < 300; ++i) {
        auto start = Clock::now();
        editor.update(t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
            e.replace_text_in_range(std::nullopt, "x", cx);
        });
        window.draw();
        keys.push_back(ms_since(start));
    }

    // Opening it again: the process has met a file of this size before (its memory is
    // mapped), which is the common case in a session.
    std::vector<double> reopen;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        show(file);
        reopen.push_back(ms_since(start));
    }

    std::vector<double> vim_keys, vim_scroll;
    {
        VimSession vim(file);
        if (vim.ok()) {
            for (int i = 0; i < 100; ++i)
                vim_scroll.push_back(vim.answer_ms("\x05")); // one line down
            vim.send("i");
            vim.drain(100ms);
            for (int i = 0; i < 100; ++i)
                vim_keys.push_back(vim.answer_ms("x"));
        }
    }
    run("rm -rf " + repo);

    Stats s = stats(scroll), k = stats(keys);
    std::printf("Editor on a %d-line C++ file (%.1f MiB) with %d changed lines%s\n", kLines, file_mib,
        kLines / kChangedEvery, has_diff ? "" : " (no diff shown!)");
    std::printf("%-34s %10s %10s %8s\n", "", "editor", "anchor", "ratio");
    std::printf("%-34s %8.1fms   (language table, fonts, theme)\n", "first small file in a fresh process", cold_ms);
    std::printf("%-34s %8.1fms %8.1fms %7.2fx   (anchor: git diff)\n", "open to first frame", first_frame_ms,
        git_diff_ms, first_frame_ms / git_diff_ms);
    std::printf("%-34s %8.1fms %8.1fms %7.2fx   (anchor: git diff)\n", "open again to first frame (median)",
        stats(reopen).median, git_diff_ms, stats(reopen).median / git_diff_ms);
    std::printf("%-34s %8.1fms %8.1fms %7.2fx   (anchor: git diff)\n", "open to diff shown (work only)", diff_shown_ms,
        git_diff_ms, diff_shown_ms / git_diff_ms);
    if (!vim_scroll.empty()) {
        Stats vs = stats(vim_scroll), vk = stats(vim_keys);
        std::printf("%-34s %8.2fms %8.2fms %7.2fx   (anchor: vim, p95 %.2f / %.2f ms)\n", "scroll frame (median)",
            s.median, vs.median, s.median / vs.median, s.p95, vs.p95);
        std::printf("%-34s %8.2fms %8.2fms %7.2fx   (anchor: vim, p95 %.2f / %.2f ms)\n", "keystroke to frame (median)",
            k.median, vk.median, k.median / vk.median, k.p95, vk.p95);
    } else {
        std::printf("%-34s %8.2fms (p95 %.2f ms)\n", "scroll frame (median)", s.median, s.p95);
        std::printf("%-34s %8.2fms (p95 %.2f ms)\n", "keystroke to frame (median)", k.median, k.p95);
    }
    double memory_mib = static_cast<double>(rss_after - rss_before) / 1024.0;
    std::printf("%-34s %8.1fMiB  budget %.1f MiB (4x file + 50 MiB), %.2fx of the file\n", "memory for the open file",
        memory_mib, 4 * file_mib + 50, memory_mib / file_mib);
    return 0;
}
