// Start-up as a user sees it, on a private X server (Xvfb): the time from starting the
// program until its window shows painted pixels (more than one colour on the screen
// where the window is), and its resident memory then, beside a plain desktop-toolkit
// window with a list (`startup_qt_anchor`) started the same way. Each program is started
// `--runs` times, alternately; prints the median, fastest and slowest of each and the
// ratios of the medians. Configuration and data folders are private to each run; the
// program is measured at its second start in them (its configuration written by the
// first, no repository), as a user starts it every day.
//
// Run: build/release/bench/gui/startup_bench [--runs N]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

struct Start {
    double ms = 0;
    double rss_mib = 0;
};

// The viewable top-level window of the program's size, and where it is.
std::optional<std::pair<int, int>> window_at(Display* display)
{
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width == kWidth && attributes.height == kHeight)
            found = std::pair { attributes.x, attributes.y };
    }
    if (children)
        XFree(children);
    return found;
}

// Whether the window's area on the screen holds more than one colour: painted.
bool painted(Display* display, std::pair<int, int> at)
{
    XImage* image
        = XGetImage(display, DefaultRootWindow(display), at.first, at.second, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < kHeight && !varied; y += 4)
        for (int x = 0; x < kWidth && !varied; x += 4)
            varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
}

double rss_mib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

std::optional<Start> start_once(const test_support::VirtualDisplay& display, Display* x, const std::string& program,
    const test_support::ScratchDir& home)
{
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    const auto begin = Clock::now();
    auto pid = display.start({ program },
        { "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "QT_QPA_PLATFORM=xcb", "SHELL=/bin/sh",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/norla-bench-bus" });
    if (!pid) {
        std::fprintf(stderr, "startup_bench: %s\n", pid.error().c_str());
        return std::nullopt;
    }
    std::optional<Start> start;
    for (auto give_up = begin + std::chrono::seconds(30); !start && Clock::now() < give_up;) {
        if (auto at = window_at(x); at && painted(x, *at))
            start = Start { Ms(Clock::now() - begin).count(), rss_mib(*pid) };
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    // The window is gone before the next start looks for one.
    for (auto give_up = Clock::now() + std::chrono::seconds(5); window_at(x) && Clock::now() < give_up;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!start)
        std::fprintf(stderr, "startup_bench: %s showed no painted window\n", program.c_str());
    return start;
}

struct Series {
    std::vector<double> ms, mib;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, const Series& series)
{
    std::printf("%-22s first painted window: median %6.1f ms (%6.1f to %6.1f); resident memory then %5.1f MiB (%5.1f "
                "to %5.1f)\n",
        name, median(series.ms), *std::min_element(series.ms.begin(), series.ms.end()),
        *std::max_element(series.ms.begin(), series.ms.end()), median(series.mib),
        *std::min_element(series.mib.begin(), series.mib.end()),
        *std::max_element(series.mib.begin(), series.mib.end()));
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    test_support::VirtualDisplay display(1600, 1000);
    if (!display.running()) {
        std::fprintf(stderr, "startup_bench: %s\n", display.error().c_str());
        return 1;
    }
    Display* x = XOpenDisplay(display.name().c_str());
    if (!x) {
        std::fprintf(stderr, "startup_bench: cannot open display %s\n", display.name().c_str());
        return 1;
    }
    // One start of each first, so that both find their files in the page cache.
    const std::string ours = NORLA_PROGRAM, anchor = NORLA_QT_ANCHOR;
    Series program, qt;
    {
        test_support::ScratchDir first, second;
        if (!start_once(display, x, ours, first) || !start_once(display, x, anchor, second))
            return 1;
    }
    for (int run = 0; run < runs; ++run) {
        test_support::ScratchDir home, anchor_home;
        if (!start_once(display, x, ours, home)) // the first start writes the configuration
            return 1;
        auto mine = start_once(display, x, ours, home);
        auto theirs = start_once(display, x, anchor, anchor_home);
        if (!mine || !theirs)
            return 1;
        program.ms.push_back(mine->ms);
        program.mib.push_back(mine->rss_mib);
        qt.ms.push_back(theirs->ms);
        qt.mib.push_back(theirs->rss_mib);
    }
    XCloseDisplay(x);
    print("ours", program);
    print("Qt window with a list", qt);
    std::printf("ratio: %.2fx the time, %.2fx the memory (%d runs each)\n", median(program.ms) / median(qt.ms),
        median(program.mib) / median(qt.mib), runs);
    return 0;
}
