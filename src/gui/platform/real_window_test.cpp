// The desktop window on a real X server (Xvfb): input goes through the server with
// xdotool and the result is read back from the server's screen, so a frame that is
// built but never put on screen fails here, where offscreen tests cannot see it.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/platform/qt_platform.h"
#include "gui/window.h"
#include "tests/support/virtual_display.h"

namespace gui {
namespace {

using test_support::RgbImage;
using test_support::VirtualDisplay;

struct ShowSecondPage : ActionBase<ShowSecondPage> {
    static constexpr std::string_view kName = "test::ShowSecondPage";
};

constexpr std::uint32_t kBackground = 0xffffff;
constexpr std::uint32_t kButton = 0x2050d0;
constexpr std::uint32_t kMenu = 0xd02020;
constexpr std::uint32_t kSecondPage = 0x20a040;

// A button that opens a "menu" square beside it, and ctrl-2, which changes the page
// colour.
struct Probe {
    bool menu_open = false;
    bool second_page = false;
    // The click count of every left press on the page's background.
    std::shared_ptr<std::vector<int>> presses = std::make_shared<std::vector<int>>();

    AnyElement render(Window&, Context<Probe>& cx)
    {
        auto self = cx.weak_entity();
        return div()
            .size_full()
            .key_context("Probe")
            .on_mouse_down(MouseButton::Left,
                [presses = presses](const MouseDownEvent& e, Window&, App&) { presses->push_back(e.click_count); })
            .bg(rgb(second_page ? kSecondPage : kBackground))
            .on_action<ShowSecondPage>([self](const ShowSecondPage&, Window&, App& app) {
                (void)self.update(app, [](Probe& probe, Context<Probe>& cx) {
                    probe.second_page = true;
                    cx.notify();
                });
            })
            .child(div()
                       .id("button")
                       .absolute()
                       .left(px(10))
                       .top(px(10))
                       .size(px(40))
                       .bg(rgb(kButton))
                       .on_click([self](const ClickEvent&, Window&, App& app) {
                           (void)self.update(app, [](Probe& probe, Context<Probe>& cx) {
                               probe.menu_open = !probe.menu_open;
                               cx.notify();
                           });
                       }))
            .child_if(menu_open, div().absolute().left(px(100)).top(px(10)).size(px(40)).bg(rgb(kMenu)));
    }
};

bool near(std::array<std::uint8_t, 3> pixel, std::uint32_t hex)
{
    for (int channel = 0; channel < 3; ++channel) {
        int want = int((hex >> (16 - 8 * channel)) & 0xff);
        if (std::abs(int(pixel[std::size_t(channel)]) - want) > 2)
            return false;
    }
    return true;
}

std::string hex_text(std::array<std::uint8_t, 3> pixel)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
    return text;
}

// A point of the window and the colour the screen must show there.
struct Expect {
    int x;
    int y;
    std::uint32_t hex;
};

class RealWindow {
public:
    explicit RealWindow(const VirtualDisplay& display)
        : display_(display)
    {
    }

    // Runs the event loop while grabbing the window's frame from the server's screen until
    // every point shows its colour; on the deadline, says which points showed what.
    std::expected<void, std::string> wait_for_frame(QWindow& window, const std::vector<Expect>& points)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string last = "nothing";
        while (std::chrono::steady_clock::now() < deadline) {
            pump(std::chrono::milliseconds(30));
            QPoint at = window.mapToGlobal(QPoint(0, 0));
            auto grabbed = display_.grab(at.x(), at.y(), window.width(), window.height());
            if (!grabbed) {
                last = grabbed.error();
                continue;
            }
            last.clear();
            for (const Expect& point : points) {
                auto pixel = grabbed->pixel(point.x, point.y);
                if (!near(pixel, point.hex))
                    last += " (" + std::to_string(point.x) + "," + std::to_string(point.y) + ")=" + hex_text(pixel);
            }
            if (last.empty())
                return {};
        }
        return std::unexpected("screen showed" + last);
    }

    static void pump(std::chrono::milliseconds duration)
    {
        auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    const VirtualDisplay& display_;
};

TEST(RealWindow, ClicksAndKeysThroughTheServerRepaintTheWindow)
{
    VirtualDisplay display(640, 480);
    if (display.absent())
        GTEST_SKIP() << "no X server for the real-window test: " << display.error();
    ASSERT_TRUE(display.running()) << display.error();
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No desktop portal: the appearance comes from the palette.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norla-test-bus", 1);

    int argc = 1;
    char name[] = "norla-test";
    char* argv[] = { name, nullptr };
    auto app = create_desktop_app(argc, argv);
    register_action<ShowSecondPage>();
    app->bind_keys({ KeyBinding::make("ctrl-2", ShowSecondPage {}, "Probe") });
    WindowOptions options;
    options.size = { 200, 120 };
    Probe probe;
    auto presses = probe.presses;
    auto handle
        = open_window<Probe>(*app, options, [&probe](Window&, App& app) { return app.new_entity(std::move(probe)); });
    ASSERT_TRUE(handle.has_value());
    ASSERT_EQ(QGuiApplication::topLevelWindows().size(), 1);
    QWindow& window = *QGuiApplication::topLevelWindows().front();

    RealWindow real(display);
    // Button, menu place, and a background corner far from both.
    auto frame = [](std::uint32_t menu, std::uint32_t page) {
        return std::vector<Expect> { { 30, 30, kButton }, { 120, 30, menu }, { 180, 100, page } };
    };
    auto shown = real.wait_for_frame(window, frame(kBackground, kBackground));
    ASSERT_TRUE(shown.has_value()) << "first frame: " << shown.error();

    // A click opens the menu and a second one closes it again: each is painted without
    // any expose or resize.
    QPoint button = window.mapToGlobal(QPoint(30, 30));
    for (std::uint32_t menu : { kMenu, kBackground }) {
        auto clicked = display.run(
            { "xdotool", "mousemove", std::to_string(button.x()), std::to_string(button.y()), "click", "1" });
        ASSERT_TRUE(clicked.has_value()) << clicked.error();
        auto painted = real.wait_for_frame(window, frame(menu, kBackground));
        EXPECT_TRUE(painted.has_value()) << "after click, menu " << std::hex << menu << ": " << painted.error();
    }

    // A key binding changes the page colour behind everything.
    ASSERT_TRUE(display.run({ "xdotool", "key", "ctrl+2" }).has_value());
    auto page = real.wait_for_frame(window, frame(kSecondPage, kSecondPage));
    EXPECT_TRUE(page.has_value()) << "after ctrl+2: " << page.error();

    // A double and a triple click on the background are two and three presses, counted
    // once each, whatever the window layer reports besides.
    QPoint background = window.mapToGlobal(QPoint(150, 80));
    for (const std::vector<int>& counts : { std::vector { 1, 2 }, std::vector { 1, 2, 3 } }) {
        RealWindow::pump(std::chrono::milliseconds(
            QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100)); // the clicks before are over
        presses->clear();
        auto clicked = display.run({ "xdotool", "mousemove", std::to_string(background.x()),
            std::to_string(background.y()), "click", "--repeat", std::to_string(counts.size()), "--delay", "60", "1" });
        ASSERT_TRUE(clicked.has_value()) << clicked.error();
        RealWindow::pump(std::chrono::milliseconds(300));
        EXPECT_EQ(*presses, counts);
    }

    app->close_window(handle->id());
    RealWindow::pump(std::chrono::milliseconds(50));
}

} // namespace
} // namespace gui
