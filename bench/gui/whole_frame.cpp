// The whole frame a user waits for: building the scene, rasterising it into the window's
// backing store and the copy to the window on a real X server (a private Xvfb; the time
// ends when the server has taken the pixels). Measured at scale 1 and 2 for a 1200 × 800
// window of about 2,000 elements, when the list scrolls (everything moves), when one
// element changes (the hover moves to the next row) and when one view notifies (its state
// changes, as a caret blinks). The anchor is the same frame painted the plain way: clear
// the window, paint every primitive, copy the whole window.
//
// Run: build/release/bench/gui/whole_frame [--frames N]

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gui/platform/painter_qt.h"
#include "gui/test/test_app.h"
#include "tests/support/virtual_display.h"
#include "tree_view.h"

extern char** environ;

namespace {

using namespace gui;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr Size kWindow { 1200, 800 };

// Waits until the X server has handled every request sent so far (the copy included).
void round_trip()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Timing {
    double scene = 0;
    double paint = 0;
    double total() const { return scene + paint; }
};

class Bench {
public:
    explicit Bench(int frames)
        : frames_(frames)
        , tree_(bench_gui::make_tree(app_.app()))
    {
        app_.app().set_asset_source(bench_gui::assets());
        window_.emplace(app_.open_window<bench_gui::Tree>([this](Window&, App&) { return tree_; }, kWindow));
        target_.setSurfaceType(QSurface::RasterSurface);
        target_.resize(int(kWindow.width), int(kWindow.height));
        target_.show();
        auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!target_.isExposed() && Clock::now() < give_up)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        store_.resize(target_.size());
    }

    float scale() const { return float(target_.devicePixelRatio()); }
    std::size_t primitives() const { return window().scene().primitives().size(); }

    // Median times of `frames` frames, each set up by `change(i)` (which asks for the frame),
    // painted our way or the plain way.
    Timing run(const std::function<void(int)>& change, bool plain)
    {
        std::vector<double> scene_ms, paint_ms;
        FramePainter painter;
        present(painter, false, plain);
        for (int i = 0; i < frames_; ++i) {
            const auto start = Clock::now();
            change(i);
            window().draw();
            const auto drawn = Clock::now();
            present(painter, true, plain);
            const auto shown = Clock::now();
            scene_ms.push_back(Ms(drawn - start).count());
            paint_ms.push_back(Ms(shown - drawn).count());
        }
        return { median(scene_ms), median(paint_ms) };
    }

    // A scroll changes no entity: the window is told the handle moved, as the wheel
    // listener does.
    void scroll_to(float y) const
    {
        tree_.read(app_).scroll.set_offset({ 0, -y });
        window().redraw_scrolled();
    }
    // The second group changes its own state and says so, as a blinking caret does.
    void blink() const
    {
        tree_.read(app_).groups[1].update(app_.app(), [](bench_gui::Group& g, Context<bench_gui::Group>& cx) {
            g.marked = !g.marked;
            cx.notify();
        });
    }
    // The hover asks for its own frame.
    void hover(Point at) const { window().dispatch_mouse_move({ at, std::nullopt, {} }); }

private:
    Window& window() const { return window_->window(); }

    void present(FramePainter& painter, bool follows_painted, bool plain)
    {
        const QSize size = target_.size();
        const QColor background(Qt::white);
        QRegion region(QRect(QPoint(0, 0), size));
        if (!plain)
            region = painter.begin_frame(window().scene(), follows_painted, size);
        QRegion shown = region;
        // A scroll moves the pixels it can instead of painting them, as the window does.
        if (const auto& scroll = painter.scroll(); scroll && !plain) {
            if (store_.scroll(QRegion(scroll->area), scroll->delta.x(), scroll->delta.y()))
                shown += scroll->area.translated(scroll->delta);
            else
                region = shown = painter.unmoved_damage();
        }
        store_.beginPaint(region);
        {
            QPainter p(store_.paintDevice());
            if (plain) {
                p.fillRect(QRect(QPoint(0, 0), size), background);
                for (const auto& primitive : window().scene().primitives())
                    paint_primitive(p, primitive);
            } else {
                painter.paint(p, window().scene(), region, background);
            }
        }
        store_.endPaint();
        store_.flush(shown);
        round_trip();
    }

    int frames_;
    mutable test::TestApp app_;
    Entity<bench_gui::Tree> tree_;
    std::optional<test::TestWindow> window_;
    QWindow target_;
    QBackingStore store_ { &target_ };
};

void print_row(const char* what, const Timing& ours, const Timing& plain)
{
    std::printf("  %-34s %7.2f %9.2f %9.2f   %9.2f   %5.2fx\n", what, ours.scene, ours.paint, ours.total(),
        plain.total(), ours.total() / plain.total());
}

int run_child(int frames)
{
    Bench bench(frames);
    const bool x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>() != nullptr;
    std::printf("scale %g: %g x %g px, %zu primitives, %s\n", double(bench.scale()), double(kWindow.width),
        double(kWindow.height), bench.primitives(),
        x11 ? "copied to an X window (Xvfb)" : "offscreen (no X server: the copy stays in memory)");
    std::printf("  %-34s %7s %9s %9s   %9s   %6s\n", "median ms", "scene", "raster+", "whole", "anchor:", "ratio");
    std::printf("  %-34s %7s %9s %9s   %9s\n", "", "", "copy", "frame", "full paint");

    // Scrolling moves everything: the list area is repainted whole.
    auto scroll = [&](int i) { bench.scroll_to(float(i % 40) * 3); };
    bench.scroll_to(0);
    Timing ours = bench.run(scroll, false);
    bench.scroll_to(0);
    Timing plain = bench.run(scroll, true);
    print_row("list scrolls (whole frame)", ours, plain);

    // Rows sit at 8 + 26 n; the hover moves between the second and third row.
    auto hover = [&](int i) { bench.hover({ 300, i % 2 ? 8 + 26 * 2 + 12.f : 8 + 26 + 12.f }); };
    bench.scroll_to(0);
    ours = bench.run(hover, false);
    plain = bench.run(hover, true);
    print_row("one element changes (hover)", ours, plain);

    auto blink = [&](int) { bench.blink(); };
    ours = bench.run(blink, false);
    plain = bench.run(blink, true);
    print_row("one view notifies (a blink)", ours, plain);
    return 0;
}

// Runs this program again with `scale`, on `display` (or offscreen without one).
int run_at_scale(const char* self, int frames, const char* scale, const test_support::VirtualDisplay& display)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("QT_QPA_PLATFORM=")
            && !text.starts_with("QT_SCALE_FACTOR="))
            env.emplace_back(text);
    }
    if (display.running()) {
        env.push_back("DISPLAY=" + display.name());
        env.push_back("QT_QPA_PLATFORM=xcb");
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    env.push_back(std::string("QT_SCALE_FACTOR=") + scale);
    env.push_back("NORLA_WHOLE_FRAME_CHILD=1");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string frames_text = std::to_string(frames);
    char frames_flag[] = "--frames";
    std::vector<char*> argv { const_cast<char*>(self), frames_flag, frames_text.data(), nullptr };
    std::fflush(stdout);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--frames")
            frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::getenv("NORLA_WHOLE_FRAME_CHILD"))
        return run_child(frames);

    // Qt takes the scale factor once per process: each scale runs in a process of its own.
    test_support::VirtualDisplay display(2600, 1800);
    if (!display.running())
        std::printf("no X server (%s): measuring offscreen\n", display.error().c_str());
    int failed = 0;
    for (const char* scale : { "1", "2" })
        failed |= run_at_scale(argv[0], frames, scale, display);
    return failed;
}
