#pragma once
// Antialiased lines about one device pixel wide, drawn straight into a coverage mask with
// Wu's algorithm: two pixels per step along the major axis, weighted by their distance to the
// line. Coverage combines by maximum, so consecutive segments never darken their joins. A plot
// line of a few thousand points costs a fraction of a general path stroker's time.

#include <cstdint>
#include <span>

#include "kelvanor-desk-model/traces/alpha_mask.hpp"
#include "kelvanor-desk-model/traces/axis_scale.hpp"

namespace kelvanor::desk::traces {

// Lines no wider than this are drawn here; wider ones at their full width by the narrow lines'
// rasteriser or the path stroker.
inline constexpr float kThinLineWidth = 1.0f;

// Draws the polyline (points that are not finite break it) into the mask, widening the spans
// of the columns it reaches. `intensity` scales the coverage (0..1) for lines narrower than a
// pixel.
void draw_thin_polyline(AlphaMask& mask, std::span<const ScreenPoint> points, float intensity);

}  // namespace kelvanor::desk::traces
