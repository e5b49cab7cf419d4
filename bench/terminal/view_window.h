#pragma once

// A terminal view in a kit window whose grid is exactly a given number of cells, as the
// benchmarks need it: a window of the size a user would give the terminal, drawn by the
// same code that draws the program's window.

#include "gui/platform/painter_qt.h"
#include "gui/scene.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "terminal/terminal_view.h"
#include "tests/support/kit/kit_test_window.h"

#include <QImage>
#include <QPainter>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace terminal::bench {

using terminal_view::TerminalView;

struct ViewWindow {
    gui::Entity<TerminalView> view;
    gui::test::TestWindow window;

    const TerminalView& state(gui::test::TestApp& t) const { return view.read(t.app()); }
    // What the window shows: the scene rasterised, as every frame on screen is.
    gui::Image rasterise() const
    {
        return gui::render_scene(window.window().scene(), window.window().viewport_size(), 1, gui::white());
    }
};

// The window's pixels kept as the program's window keeps them in its backing store: each
// frame is painted only where it differs from the one before, as the window paints it
// (the copy to the screen aside).
class WindowPixels {
public:
    void present(const gui::Window& window)
    {
        const gui::Size logical = window.viewport_size();
        const QSize size(int(std::ceil(logical.width)), int(std::ceil(logical.height)));
        if (image_.size() != size) {
            image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
            follows_ = false;
        }
        const QRegion region = painter_.begin_frame(window.scene(), follows_, size);
        follows_ = true;
        damaged_ = 0;
        for (const QRect& rect : region)
            damaged_ += double(rect.width()) * rect.height();
        if (region.isEmpty())
            return;
        QPainter painter(&image_);
        painter_.paint(painter, window.scene(), region, Qt::white);
    }
    // Threads painting bands of the window at most; 0: as the window chooses.
    void set_threads(int threads)
    {
        painter_.set_parallel_painting(512.0 * 512.0, threads > 0 ? threads : gui::FramePainter().max_threads());
    }
    // The share of the window the last frame painted.
    double damaged_share() const { return damaged_ / std::max(1.0, double(image_.width()) * image_.height()); }

private:
    QImage image_;
    gui::FramePainter painter_;
    bool follows_ = false;
    double damaged_ = 0;
};

// Starts `$SHELL` in `directory` in a window sized to `columns` × `rows` cells.
inline ViewWindow open_terminal_window(
    gui::test::TestApp& t, const std::filesystem::path& directory, int columns, int rows)
{
    auto view = TerminalView::create(t.app(), directory);
    auto window = kit::test::open_kit_window(t, [view](gui::Window&, gui::App&) { return gui::view(view); });
    const auto cell = view.read(t.app()).size();
    // Columns sit at the font's own advance (the whole-pixel cell width rounds it up); half
    // a column to spare keeps float rounding from losing the last one.
    const float advance = t.app().text_system().em_advance(gui::Font { gui::kMonospaceFontFamily }, 14);
    window.resize({ (float(columns) + 0.5f) * advance, float(rows * cell.cell_height) });
    const auto size = view.read(t.app()).size();
    if (size.columns != columns || size.rows != rows) {
        fmt::print(stderr, "the window holds {}x{} cells, not {}x{}\n", size.columns, size.rows, columns, rows);
        std::exit(1);
    }
    return { view, window };
}

} // namespace terminal::bench
