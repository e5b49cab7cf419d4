// The program's window on a private X server (Xvfb), as a user sees it: CPU used while
// nothing happens, and the time from a click or a key press (injected through the
// server's test extension) to the first changed pixels on the server's screen.
//
// Run: build/release/bench/gui/window_latency [--clicks N] [-- PROGRAM ARGS...]
// Without a program it starts the application built beside it, opens and closes its user
// menu (click on the menu button, Escape) and times both.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;
// One frame of a 60 Hz display: input shown within it feels immediate.
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Where the application's user-menu button sits in its 1200 × 800 window, and the area
// its menu opens over.
struct Probe {
    int click_x = 1173, click_y = 16;
    int watch_x = 1030, watch_y = 36, watch_width = 150, watch_height = 95;
};

struct Found {
    Window window = 0;
    int x = 0, y = 0;
};

std::optional<Found> find_top_window(Display* display, int width, int height)
{
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return std::nullopt;
    std::optional<Found> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width == width && attributes.height == height)
            found = Found { children[i], attributes.x, attributes.y };
    }
    if (children)
        XFree(children);
    return found;
}

// The root window's pixels in the rectangle.
std::string snapshot(Display* display, int x, int y, int width, int height)
{
    XImage* image
        = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::string bytes(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
    XDestroyImage(image);
    return bytes;
}

// Waits until the rectangle has not changed for `quiet`.
void wait_until_settled(Display* display, const Found& window, const Probe& probe, Ms quiet)
{
    std::string last
        = snapshot(display, window.x + probe.watch_x, window.y + probe.watch_y, probe.watch_width, probe.watch_height);
    auto stable_since = Clock::now();
    auto give_up = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() - stable_since < quiet && Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string now = snapshot(
            display, window.x + probe.watch_x, window.y + probe.watch_y, probe.watch_width, probe.watch_height);
        if (now != last) {
            last = std::move(now);
            stable_since = Clock::now();
        }
    }
}

// Injects `input`, then polls the screen until the watched rectangle changes; the time
// runs from the moment the server has taken the input.
std::optional<double> time_to_change(
    Display* display, const Found& window, const Probe& probe, const std::function<void()>& input)
{
    auto grab = [&] {
        return snapshot(
            display, window.x + probe.watch_x, window.y + probe.watch_y, probe.watch_width, probe.watch_height);
    };
    std::string before = grab();
    input();
    XSync(display, False);
    auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(5))
        if (grab() != before)
            return Ms(Clock::now() - start).count();
    return std::nullopt;
}

long cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces): utime and stime are the
    // 12th and 13th after the closing parenthesis.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
        if (i == 12)
            utime = std::stol(field);
        if (i == 13)
            stime = std::stol(field);
    }
    return utime + stime;
}

void print_times(const char* what, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("%-28s no change seen on screen\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    double p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("%-28s median %6.2f ms  p90 %6.2f ms  max %6.2f ms  (%zu runs)  %.2fx one 60 Hz frame\n", what, median,
        p90, times.back(), times.size(), median / kFrameBudgetMs);
}

} // namespace

int main(int argc, char** argv)
{
    int clicks = 20;
    std::vector<std::string> program;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--clicks" && i + 1 < argc)
            clicks = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--") {
            program.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    if (program.empty())
        program = { NORLA_PROGRAM };

    test_support::VirtualDisplay display(kScreenWidth, kScreenHeight);
    if (!display.running()) {
        std::fprintf(stderr, "window_latency: %s\n", display.error().c_str());
        return 1;
    }
    test_support::ScratchDir home;
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    auto pid = display.start(program,
        { "HOME=" + home.path().string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/norla-bench-bus" });
    if (!pid) {
        std::fprintf(stderr, "window_latency: %s\n", pid.error().c_str());
        return 1;
    }
    struct Stop {
        pid_t pid;
        ~Stop()
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop { *pid };

    Display* x = XOpenDisplay(display.name().c_str());
    if (!x) {
        std::fprintf(stderr, "window_latency: cannot open display %s\n", display.name().c_str());
        return 1;
    }
    Probe probe;
    std::optional<Found> window;
    for (auto give_up = Clock::now() + std::chrono::seconds(30); !window && Clock::now() < give_up;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        window = find_top_window(x, 1200, 800);
    }
    if (!window) {
        std::fprintf(stderr, "window_latency: no 1200 x 800 window appeared\n");
        XCloseDisplay(x);
        return 1;
    }
    // Start-up work (first frames, the signed-out decision) is over once nothing moves.
    wait_until_settled(x, *window, probe, Ms(1000));

    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    const double idle_seconds = 10;
    long before = cpu_ticks(*pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    long after = cpu_ticks(*pid);
    std::printf("idle CPU over %.0f s: %.2f%% of one core (%ld ticks of 1/%ld s)\n", idle_seconds,
        100.0 * double(after - before) / double(ticks_per_second) / idle_seconds, after - before, ticks_per_second);

    const int screen = DefaultScreen(x);
    const KeyCode escape = XKeysymToKeycode(x, XK_Escape);
    std::vector<double> click_times, key_times;
    for (int i = 0; i < clicks; ++i) {
        // The pointer arrives first, so the button's hover frame is not part of the click.
        XTestFakeMotionEvent(x, screen, window->x + probe.click_x, window->y + probe.click_y, CurrentTime);
        XSync(x, False);
        wait_until_settled(x, *window, probe, Ms(150));
        if (auto ms = time_to_change(x, *window, probe, [&] {
                XTestFakeButtonEvent(x, 1, True, CurrentTime);
                XTestFakeButtonEvent(x, 1, False, CurrentTime);
            }))
            click_times.push_back(*ms);
        wait_until_settled(x, *window, probe, Ms(150));
        if (auto ms = time_to_change(x, *window, probe, [&] {
                XTestFakeKeyEvent(x, escape, True, CurrentTime);
                XTestFakeKeyEvent(x, escape, False, CurrentTime);
            }))
            key_times.push_back(*ms);
        wait_until_settled(x, *window, probe, Ms(150));
    }
    print_times("click to painted frame", click_times);
    print_times("key to painted frame", key_times);
    XCloseDisplay(x);
    return 0;
}
