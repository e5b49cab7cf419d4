#pragma once

// The desktop backend on Qt (QtGui only). Creating the app creates the process's
// QGuiApplication; nothing here exposes a Qt type.

#include <memory>

namespace gui {

class App;

// An app on the desktop: Qt windows, event loop, clipboard, URL opening, real timers.
std::unique_ptr<App> create_desktop_app(int& argc, char** argv);

// Makes sure a QGuiApplication exists (text shaping and images need one). With
// `offscreen`, it runs on Qt's offscreen platform with the bundled fonts only.
void ensure_qt_application(bool offscreen);

} // namespace gui
