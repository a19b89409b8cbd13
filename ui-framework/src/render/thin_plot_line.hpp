#pragma once
// A fast path for the most common heavy primitive: a thin (at most one device pixel), solid,
// antialiased polyline whose x never decreases, as a plotted channel is. Such a line is
// rasterised column by column: each device column is covered from the lowest to the highest
// point the line reaches in it, so thousands of points per column cost no more than one.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/path.hpp"

namespace kui::detail {

// Paints the polyline into `target` and returns true, or returns false (painting nothing) when
// the line does not qualify: x decreasing somewhere, a transform other than scale and
// translation, or a target format it does not write.
bool paint_thin_plot_line(QImage& target, const QTransform& transform, const QRectF& clip,
                          const std::vector<PathCommand>& points, Hsla color, float device_width,
                          float opacity);

}  // namespace kui::detail
