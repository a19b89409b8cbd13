#pragma once
// How far a primitive can paint: its box grown by what antialiased edges, strokes, blurs and
// glyph overhang add, in the coordinates of its scene. A frame that repaints part of the window
// (a readout, a caret) walks the whole scene, and skipping what lies wholly outside that part
// keeps such a frame as cheap as the part.

#include <QRectF>
#include <optional>

#include "ui-framework/scene.hpp"

namespace kui::detail {

// The box the primitive paints inside; none when that is not known (a turned image) or when the
// primitive must be handled whatever it covers (clips, opacity groups).
std::optional<QRectF> primitive_reach(const Primitive& item);

}  // namespace kui::detail
