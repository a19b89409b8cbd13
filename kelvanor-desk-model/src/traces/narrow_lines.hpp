#pragma once
// Antialiased solid lines from a little over one device pixel wide to a few, drawn straight
// into a coverage mask. A pixel's coverage comes from its centre's distance to the line, the
// line's edge one pixel soft down each column (along each row for a steep line), so that a line
// is as thick across as its width, at every slope, as a stroker's. Each segment ends round and
// coverage combines by maximum: bends get a round join, with no gap on the outside of a sharp
// one and no darker spot where segments overlap. A path stroker takes many times as long.

#include <span>

#include "kelvanor-desk-model/traces/alpha_mask.hpp"
#include "kelvanor-desk-model/traces/axis_scale.hpp"

namespace kelvanor::desk::traces {

// Solid lines at least this wide go through the path stroker, with its mitred joins and flat
// ends; narrower ones are drawn here. The widest trace of the largest text size at a scale
// factor of 3 (18 / 14 x 3 = 3.86 px) still comes here; from 4 px a round join falls almost a
// pixel short of a mitre at a right angle, and such widths are rare enough to pay the stroker.
inline constexpr float kStrokedLineWidth = 4.0f;

// Draws the polyline (points that are not finite break it) `width` device pixels wide into the
// mask, widening the spans of the columns it reaches; a lone point becomes a dot as wide.
void draw_narrow_polyline(AlphaMask& mask, std::span<const ScreenPoint> points, float width);

}  // namespace kelvanor::desk::traces
