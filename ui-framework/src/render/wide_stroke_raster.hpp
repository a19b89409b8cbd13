#pragma once
// A fast rasteriser for solid, antialiased strokes wider than a few device pixels with round
// joins: the outline and the coloured pieces of a track map, say, of thousands of short
// segments, where the general stroker's outline grows with every round join it builds. Each
// pixel's coverage is worked out from its distance to the nearest segment (round joins and
// round caps come from the distance itself; flat and square caps cut it along the line), the
// coverage of every subpath is combined by taking the largest, as a stroke's union is, and the
// pixels are blended once at the end.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/path.hpp"

namespace kui::detail {

// The widest stroke (in device pixels) this rasteriser draws: its cost grows with the area.
inline constexpr float wide_stroke_max_width = 64.0f;

// Paints the stroke of `commands` (subpaths of a move_to followed by line_to commands) into
// `target` within `clip` (device pixels) and returns true; returns false, painting nothing,
// when it cannot: a transform other than scale and translation, a target format it does not
// write, a curve or a closed subpath, or a subpath of no length.
bool paint_wide_stroke_fast(QImage& target, const QTransform& transform, const QRectF& clip,
                            const std::vector<PathCommand>& commands, Hsla color,
                            float device_width, LineCap cap, float opacity);

}  // namespace kui::detail
