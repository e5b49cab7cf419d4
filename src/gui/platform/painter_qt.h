#pragma once

// Internal to the Qt backend.

#include <QRectF>

#include "gui/geometry.h"

class QPainter;

namespace gui {

class Scene;

QRectF to_qrect_public(Bounds b);
// Paints every primitive of `scene` in order.
void paint_scene(QPainter& painter, const Scene& scene);

} // namespace gui
