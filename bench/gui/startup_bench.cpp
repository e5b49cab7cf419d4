// Start-up as a user sees it, on a private X server (Xvfb): the time from starting the
// program until its window shows its content, and its resident memory then, beside a
// plain desktop-toolkit window with a list (`startup_qt_anchor`) started the same way.
// Content is more than one colour in the window's top band, where our global bar and the
// list's first rows are: the loading screen our window shows while the sign-in state is
// unknown (a centred version and spinner) does not count. The first painted pixels
// anywhere in the window (the loading screen, for us) are printed as well. Each program is
// started `--runs` times, alternately; prints the median, fastest and slowest of each and
// the ratios of the medians. Configuration and data folders are private to each run; the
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
// The band at the top of the window that holds content once the workspace shows.
constexpr int kContentBand = 40;
constexpr auto kSettle = std::chrono::seconds(1);

struct Start {
    double first_pixels_ms = 0;
    double ms = 0; // content
    double rss_mib = 0; // when the content showed
    double settled_mib = 0; // kSettle later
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

// Whether the top `rows` of the window's area on the screen hold more than one colour.
bool painted(Display* display, std::pair<int, int> at, int rows)
{
    XImage* image
        = XGetImage(display, DefaultRootWindow(display), at.first, at.second, kWidth, rows, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    // Every pixel in the band (text there is thin), every fourth one elsewhere.
    const int step = rows == kContentBand ? 1 : 4;
    bool varied = false;
    for (int y = 0; y < rows && !varied; y += step)
        for (int x = 0; x < kWidth && !varied; x += step)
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
    std::optional<double> first_pixels;
    // The band first, so that content is seen as soon for either program.
    for (auto give_up = begin + std::chrono::seconds(30); !start && Clock::now() < give_up;) {
        auto at = window_at(x);
        if (at && painted(x, *at, kContentBand)) {
            const double ms = Ms(Clock::now() - begin).count();
            start = Start { first_pixels.value_or(ms), ms, rss_mib(*pid) };
            break;
        }
        if (at && !first_pixels && painted(x, *at, kHeight))
            first_pixels = Ms(Clock::now() - begin).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What the start-up left running (checks, loads deferred past the first frame) by now.
    if (start) {
        std::this_thread::sleep_for(kSettle);
        start->settled_mib = rss_mib(*pid);
    }
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    // The window is gone before the next start looks for one.
    for (auto give_up = Clock::now() + std::chrono::seconds(5); window_at(x) && Clock::now() < give_up;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!start)
        std::fprintf(stderr, "startup_bench: %s showed no content\n", program.c_str());
    return start;
}

struct Series {
    std::vector<double> first_pixels_ms, ms, mib, settled_mib;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, const Series& series)
{
    auto [fastest, slowest] = std::minmax_element(series.ms.begin(), series.ms.end());
    auto [least, most] = std::minmax_element(series.mib.begin(), series.mib.end());
    auto [first_fastest, first_slowest]
        = std::minmax_element(series.first_pixels_ms.begin(), series.first_pixels_ms.end());
    std::printf("%-22s content shown: median %6.1f ms (%6.1f to %6.1f); resident memory then %5.1f MiB (%5.1f to "
                "%5.1f), %5.1f MiB a second later; first pixels %6.1f ms (%6.1f to %6.1f)\n",
        name, median(series.ms), *fastest, *slowest, median(series.mib), *least, *most, median(series.settled_mib),
        median(series.first_pixels_ms), *first_fastest, *first_slowest);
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
        program.first_pixels_ms.push_back(mine->first_pixels_ms);
        program.ms.push_back(mine->ms);
        program.mib.push_back(mine->rss_mib);
        program.settled_mib.push_back(mine->settled_mib);
        qt.first_pixels_ms.push_back(theirs->first_pixels_ms);
        qt.ms.push_back(theirs->ms);
        qt.mib.push_back(theirs->rss_mib);
        qt.settled_mib.push_back(theirs->settled_mib);
    }
    XCloseDisplay(x);
    print("ours", program);
    print("Qt window with a list", qt);
    std::printf("ratio: %.2fx the time, %.2fx the memory (%d runs each); a second later %.2fx the memory; first "
                "pixels %.2fx the time\n",
        median(program.ms) / median(qt.ms), median(program.mib) / median(qt.mib), runs,
        median(program.settled_mib) / median(qt.settled_mib),
        median(program.first_pixels_ms) / median(qt.first_pixels_ms));
    return 0;
}
