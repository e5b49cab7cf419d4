// The code block's copy button clicked through a real X server (Xvfb, xdotool): the press
// reaches the button drawn over the code rather than the code's text selection, and the
// code is on the desktop clipboard.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gfm_markdown_viewer/render.h"
#include "gui/app.h"
#include "gui/clipboard.h"
#include "gui/div.h"
#include "gui/platform/qt_platform.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/root.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/virtual_display.h"

namespace gfm_markdown_viewer {
namespace {

// The test runs on the UI thread, so the window draws and takes input only while events are
// processed here; a plain sleep would stall it. Each pass is limited to about 10 ms so that the
// deadline is checked often.
void pump(std::chrono::milliseconds duration)
{
    auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(CopyButtonRealWindow, AClickOnTheButtonOverTheCodeCopiesIt)
{
    test_support::VirtualDisplay display(800, 600);
    // A machine without an X server skips the test, while a server that is there but failed to
    // start fails it below.
    if (display.absent())
        GTEST_SKIP() << "no X server for the real-window test: " << display.error();
    ASSERT_TRUE(display.running()) << display.error();
    // Qt reads the display and platform plugin when the application object is created, so these
    // must be set first. The bus address names a nonexistent socket, which keeps the test off the
    // user's session bus.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norla-test-bus", 1);

    // Qt keeps referring to `argc` and `argv`, so they are declared before the application and
    // outlive it.
    int argc = 1;
    char name[] = "norla-test";
    char* argv[] = { name, nullptr };
    auto app = gui::create_desktop_app(argc, argv);
    kit::init(*app);
    // At the estimated 8 px a character the first line needs 120 * 8 + 26 = 986 px, well over the
    // 600 px window, so code runs beneath the button.
    const std::string code = std::string(120, 'x') + "\nsecond line";
    const std::string markdown = "```\n" + code + "\n```\n";
    MarkdownRenderState state;
    gui::WindowOptions options;
    options.size = { 600, 300 };
    auto handle = gui::open_window<kit::Root>(*app, options, [&](gui::Window& window, gui::App& a) {
        auto host = a.new_entity(kit::test::Host { [&](gui::Window& w, gui::App& in) -> gui::AnyElement {
            return gui::div()
                .id("doc")
                .size_full()
                .p(gui::px(10))
                .child(render_markdown(
                    markdown, MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state), w, in));
        } });
        return kit::Root::create(host, window, a);
    });
    ASSERT_TRUE(handle.has_value());
    QWindow& window = *QGuiApplication::topLevelWindows().front();
    pump(std::chrono::milliseconds(500));

    // Hover the block first, as a user's pointer does on its way to the button.
    auto find_button = [&]() -> std::optional<gui::Bounds> {
        gui::Window* shown = app->window(handle->id());
        if (!shown)
            return std::nullopt;
        for (const auto& record : shown->records())
            if (record.id.starts_with("markdown-code-block-copy"))
                return record.bounds;
        return std::nullopt;
    };
    auto button = find_button();
    ASSERT_TRUE(button) << "no copy button on screen";
    // The record's bounds are relative to the window, while the pointer tool takes screen
    // positions.
    const QPoint at = window.mapToGlobal(QPoint(int(button->center().x), int(button->center().y)));
    ASSERT_TRUE(display.run({ "xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()) }).has_value());
    pump(std::chrono::milliseconds(300));
    // Looked up again because hovering may have redrawn the block, and the click should use the
    // bounds now on screen.
    button = find_button();
    ASSERT_TRUE(button);
    const QPoint on = window.mapToGlobal(QPoint(int(button->center().x), int(button->center().y)));
    ASSERT_TRUE(display.run({ "xdotool", "mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "1" })
                    .has_value());
    std::optional<std::string> copied;
    // The click arrives through the X server some time later, so the clipboard is polled, up to 50
    // times 50 ms, or about 2.5 s. The expected text ends in the block's final line break, which
    // the displayed text drops.
    for (int i = 0; i < 50 && copied != code + "\n"; ++i) {
        pump(std::chrono::milliseconds(50));
        copied = app->clipboard().read_text();
    }
    EXPECT_EQ(copied, code + "\n");

    // Closed and pumped while the application and `state` still exist, since the window's builder
    // refers to `state`.
    app->close_window(handle->id());
    pump(std::chrono::milliseconds(50));
}

} // namespace
} // namespace gfm_markdown_viewer
