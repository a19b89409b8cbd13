#pragma once
// A fast rasteriser for the most common heavy primitive: a solid, antialiased polyline a few
// device pixels wide at most, such as a plotted channel of thousands of points. Each segment is
// sampled once per pixel column (or row, where it is steep) at the pixel centre; the line's
// thickness there spreads coverage over the neighbouring pixels. Coverage from several segments
// is combined by taking the largest, so dense points and joints never darken the line, and the
// pixels are blended once at the end.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/path.hpp"

namespace kui::detail {

// The widest line (in device pixels) this rasteriser draws; wider ones need real joins.
inline constexpr float fast_polyline_max_width = 3.0f;

// Paints the polyline (a move_to followed by line_to commands) into `target` within `clip`
// (device pixels) and returns true; returns false, painting nothing, when it cannot: a
// transform other than scale and translation, or a target format it does not write.
bool paint_polyline_fast(QImage& target, const QTransform& transform, const QRectF& clip,
                         const std::vector<PathCommand>& points, Hsla color, float device_width,
                         float opacity);

}  // namespace kui::detail
