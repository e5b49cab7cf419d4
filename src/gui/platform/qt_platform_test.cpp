/*
 * Creates a desktop app on the offscreen platform under a light palette, then switches the
 * application palette to dark and back to light. The appearance observer must report exactly one
 * change for each switch, in that order.
 */
#include "gui/platform/qt_platform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gui/app.h"

namespace gui {
namespace {

QPalette palette_with_window(QColor color)
{
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    return palette;
}

TEST(QtPlatform, PaletteChangesSwitchTheAppearance)
{
    ensure_qt_application(true);
    // A desktop portal's colour-scheme preference would win over the palette.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norla-test-bus", 1);
    int argc = 1;
    char name[] = "norla";
    char* argv[] = { name, nullptr };
    // Starting from a light window colour makes the dark palette below a real change, so `seen`
    // begins with Dark.
    QGuiApplication::setPalette(palette_with_window(QColor(240, 240, 240)));
    auto app = create_desktop_app(argc, argv);
    std::vector<Appearance> seen;
    auto observer = app->observe_appearance([&](App& a) { seen.push_back(a.appearance()); });

    QGuiApplication::setPalette(palette_with_window(QColor(30, 30, 30)));
    QCoreApplication::processEvents();
    EXPECT_EQ(app->appearance(), Appearance::Dark);
    QGuiApplication::setPalette(palette_with_window(QColor(250, 250, 250)));
    QCoreApplication::processEvents();

    EXPECT_EQ(seen, (std::vector<Appearance> { Appearance::Dark, Appearance::Light }));
    // The palette belongs to the whole process, so the default is put back for whatever runs next.
    QGuiApplication::setPalette(QPalette());
}

} // namespace
} // namespace gui
