#pragma once

// The rest of a frame after the scene: rasterising it into the backing store of a window
// of the same size and copying it to the window, as the program's window does (on an X
// server the copy goes to the server; on the offscreen platform it stays in memory). A
// benchmark times `window.draw()` and `present()` together: the frame a user waits for.
// Needs the desktop toolkit's application object (the test app makes one).

#include "gui/platform/painter_qt.h"
#include "gui/scene.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QPainter>
#include <QWindow>

#include <chrono>

namespace bench {

class FramePresenter {
public:
    explicit FramePresenter(gui::Size size)
    {
        target_.setSurfaceType(QSurface::RasterSurface);
        resize(size);
        target_.show();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!target_.isExposed() && std::chrono::steady_clock::now() < give_up)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The window the frames go to took a new size: the next frame is painted whole.
    void resize(gui::Size size)
    {
        target_.resize(int(size.width), int(size.height));
        store_.resize(target_.size());
        painted_ = false;
    }

    // Rasterises where `scene` differs from the frame presented before, and copies that.
    void present(const gui::Scene& scene)
    {
        const QSize size = target_.size();
        QRegion region = painter_.begin_frame(scene, painted_, size);
        QRegion shown = region;
        // A scroll moves the pixels it can instead of painting them, as the window does.
        moved_ = false;
        if (const auto& scroll = painter_.scroll()) {
            moved_ = store_.scroll(QRegion(scroll->area), scroll->delta.x(), scroll->delta.y());
            if (moved_)
                shown += scroll->area.translated(scroll->delta);
            else
                region = shown = painter_.unmoved_damage();
        }
        painted_pixels_ = 0;
        for (const QRect& rect : region)
            painted_pixels_ += qint64(rect.width()) * rect.height();
        store_.beginPaint(region);
        {
            QPainter painter(store_.paintDevice());
            painter_.paint(painter, scene, region, Qt::white);
        }
        store_.endPaint();
        store_.flush(shown);
        painted_ = true;
    }

    // Paints every frame on the calling thread, never in bands on the pools: an
    // instruction count of the calling thread then holds the whole rasterising.
    void paint_on_one_thread() { painter_.set_parallel_painting(0, 1); }

    // What the last `present` painted, in logical pixels, and whether it moved pixels.
    qint64 painted_pixels() const { return painted_pixels_; }
    bool moved() const { return moved_; }

    // The anchor of a frame benchmark: the same scene painted the plain way, the window
    // cleared, every primitive painted and the whole window copied.
    void present_plain(const gui::Scene& scene)
    {
        const QRect whole(QPoint(0, 0), target_.size());
        store_.beginPaint(QRegion(whole));
        {
            QPainter painter(store_.paintDevice());
            painter.fillRect(whole, Qt::white);
            for (const auto& primitive : scene.primitives())
                gui::paint_primitive(painter, primitive);
        }
        store_.endPaint();
        store_.flush(QRegion(whole));
        painted_ = false;
    }

private:
    QWindow target_;
    QBackingStore store_ { &target_ };
    gui::FramePainter painter_;
    bool painted_ = false;
    qint64 painted_pixels_ = 0;
    bool moved_ = false;
};

} // namespace bench
