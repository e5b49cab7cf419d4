// A development program for scripts/dev/vttest: the terminal view alone in a desktop
// window, its shell replaced by the program named on the command line, the window sized to
// exactly 80 × 24 cells (what vttest draws for). Whenever the screen's text changes it is
// written to the file named first, so the script can tell when a screen is complete before
// it takes a screenshot and types the next key through the X server.

#include "gui/div.h"
#include "gui/platform/qt_platform.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/root.h"
#include "terminal/terminal_view.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using terminal::terminal_view::TerminalView;

struct Host {
    gui::Entity<TerminalView> view;
    gui::AnyElement render(gui::Window&, gui::Context<Host>&) { return gui::div().size_full().child(gui::view(view)); }
};

std::string screen_text(const TerminalView& view)
{
    const auto& snapshot = view.snapshot();
    if (snapshot.rows == 0 || snapshot.columns == 0)
        return {};
    return terminal::terminal_view::selection_text_from_screen(
        snapshot, { { 0, 0 }, { snapshot.rows - 1, snapshot.columns - 1 } })
        .value_or("");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: terminal_vttest_driver SCREEN-FILE PROGRAM\n");
        return 2;
    }
    const std::filesystem::path screen_file = std::filesystem::absolute(argv[1]);
    const std::filesystem::path folder = screen_file.parent_path();
    // The session starts $SHELL: a script that is the program alone.
    const auto shell = folder / "vttest-shell.sh";
    std::ofstream(shell) << "#!/bin/sh\nexec '" << argv[2] << "'\n";
    chmod(shell.c_str(), 0755);
    setenv("SHELL", shell.c_str(), 1);
    int qt_argc = 1;
    auto app = gui::create_desktop_app(qt_argc, argv);

    std::optional<gui::Entity<TerminalView>> view;
    std::string written;
    QTimer watch;
    app->run([&](gui::App& a) {
        kit::init(a);
        view = TerminalView::create(a, folder);
        gui::WindowOptions options;
        options.title = "vttest";
        options.size = { 800, 500 };
        const auto window = gui::open_window<kit::Root>(a, options, [&](gui::Window& window, gui::App& app) {
            return kit::Root::create(app.new_entity(Host { *view }), window, app);
        });
        if (!window) {
            std::fprintf(stderr, "the window did not open: %s\n", window.error().to_string().c_str());
            std::exit(1);
        }
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const TerminalView& state = view->read(*app);
            const auto size = state.size();
            if (size.columns != 80 || size.rows != 24) {
                if (!QGuiApplication::topLevelWindows().isEmpty())
                    QGuiApplication::topLevelWindows().front()->resize(
                        int(std::ceil(80 * app->text_system().em_advance(gui::Font { gui::kMonospaceFontFamily }, 14))),
                        24 * size.cell_height);
                return;
            }
            const std::string text = screen_text(state);
            if (text == written)
                return;
            written = text;
            const auto partial = folder / (screen_file.filename().string() + ".part");
            std::ofstream(partial) << text;
            std::filesystem::rename(partial, screen_file);
        });
        watch.start(50);
    });
    return 0;
}
