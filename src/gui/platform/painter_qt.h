#pragma once

// Internal to the Qt backend: rasterising scenes.

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include "gui/scene.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QPainter;
class QImage;

namespace gui {

class Scene;
struct Primitive;
struct TextPrimitive;
struct CellTextLine;
struct Point;

// A painter's device when it can be written directly: a 32-bit image, full opacity, and a
// transform that only scales evenly and moves; `clips` are the painter's clip in device
// pixels (the whole image when it has none).
struct DirectTarget {
    QImage* image = nullptr;
    float scale = 1;
    QPointF offset;
    std::vector<QRect> clips;
};
std::optional<DirectTarget> direct_target(QPainter& painter);

// Paints one primitive, in its clip and at its opacity.
void paint_primitive(QPainter& painter, const Primitive& primitive);
struct ResolvedCellText;
// The same, cell text from what was looked up for it (see `resolve_cell_text`) when given.
void paint_primitive(QPainter& painter, const Primitive& primitive, const ResolvedCellText* resolved);

// A line of cell text as the text primitive that paints it (cell_text_qt.cpp), and its
// painting.
TextPrimitive cell_text_primitive(std::shared_ptr<const CellTextLine> line, Point origin, float line_height);
void rasterise_cell_text(QPainter& painter, const TextPrimitive& text);

// A line of cell text with its glyphs looked up for a 32-bit image whose device transform
// scales by `scale` and puts the origin at `offset`. Looking up uses the glyph cache, which
// is the UI thread's; painting what was looked up reads nothing shared, so bands of one
// image can be painted on several threads, as long as the cache's generation stays the
// one it was when the lines were looked up. None for a line whose painting depends on
// where the device is cut: a wave no wider than a device pixel (Qt draws it with a stroker
// that clips the wave's segments, moving their ends).
std::shared_ptr<const ResolvedCellText> resolve_cell_text(const TextPrimitive& text, float scale, QPointF offset);
std::uint64_t glyph_cache_generation();
// Paints `resolved` where the painter's device is such an image, at the same scale with the
// origin moved by whole device pixels; false (nothing painted) otherwise.
bool paint_resolved_cell_text(QPainter& painter, const ResolvedCellText& resolved);

// Paints every primitive of `scene` in order over a device of `size` logical px; those
// that show nowhere on it are skipped.
void paint_scene(QPainter& painter, const Scene& scene, QSize size);

struct RegionPaint;

// Paints the frames of one window, each only where it differs from the frame before:
// a caret blink or a hover repaints a few rectangles, not the window.
class FramePainter {
public:
    // Takes `scene` as the frame to paint next over a window of `size` logical px and
    // returns where it differs from the frame given before, when it is the frame drawn
    // right after that one and the window shows it (`follows_painted`); otherwise the
    // whole window is damaged.
    QRegion begin_frame(const Scene& scene, bool follows_painted, QSize size);

    // Pixels `begin_frame` counts on being moved rather than painted, when the scene moved
    // what the last frame painted inside a clip (a scroll): the caller moves the pixels of
    // `area` (logical px, the whole pixels inside the clip) by `delta` in the window's
    // backing store before painting the region; one that cannot, or paints at a scale
    // that is not whole, paints `unmoved_damage()` instead. Every pixel the region leaves
    // out then shows what painting the whole frame gives it: the same primitives, moved
    // by whole pixels, as before.
    struct Scroll {
        QRect area;
        QPoint delta;
    };
    const std::optional<Scroll>& scroll() const { return scroll_; }
    const QRegion& unmoved_damage() const { return unmoved_damage_; }
    // Moves the pixels of `area` (logical px) by `delta` in `image`, painted at `scale`.
    static void move_pixels(QImage& image, QRect area, QPoint delta, float scale);

    // Paints the scene given to `begin_frame` inside `region` (window coordinates),
    // over `background`. A large region of primitives that need nothing of the UI thread
    // (fills, shapes, cell text) is painted in bands of rows on background threads, the
    // UI thread taking bands too; each pixel gets what painting in one go gives it.
    void paint(QPainter& painter, const Scene& scene, const QRegion& region, QColor background) const;

    // Device pixels below which a region is painted in one go, and the threads that
    // paint bands at most (fewer than 2: never in bands).
    void set_parallel_painting(double min_pixels, int max_threads)
    {
        parallel_min_pixels_ = min_pixels;
        max_band_threads_ = max_threads;
    }
    int max_threads() const { return max_band_threads_; }
    // Whether the last `paint` went in bands.
    bool painted_in_bands() const { return painted_in_bands_; }

private:
    bool paint_in_bands(
        QPainter& painter, const RegionPaint& area, const std::function<const QRect&(std::size_t)>& rect_of) const;

    // Where each primitive of the current and the previous frame shows (empty when
    // nowhere), and a hash of what it paints.
    struct Item {
        QRect rect;
        std::uint64_t hash = 0;
        std::uint64_t shape = 0; // what it paints, wherever it paints it
        float x = 0, y = 0; // where, for shapes that move
        std::optional<QRectF> clip;
        bool plain = false; // a box of one colour, without corners or border
        // A box (plain or not) paints one colour inside its border, its clip and away from
        // its corners: `interior` inside the border and the clip, the corners `corner`
        // px square at the corners of `outer`.
        bool box = false;
        QRectF interior, outer;
        float corner = 0;
        bool stays = false; // a box painted the same in both frames (moved_damage)
    };
    QRegion moved_damage(const Scene::Move& move, const QRegion& damage);
    void mark_staying_boxes();
    std::vector<Item> items_;
    std::vector<Item> previous_items_;
    std::vector<std::shared_ptr<const void>> layouts_;
    QSize size_;
    std::optional<Scroll> scroll_;
    QRegion unmoved_damage_;
    double parallel_min_pixels_ = 512.0 * 512.0;
    mutable bool painted_in_bands_ = false;
    int max_band_threads_ = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
};

} // namespace gui
