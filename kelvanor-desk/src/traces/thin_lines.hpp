#pragma once
// Antialiased lines about one device pixel wide, drawn straight into a coverage mask with
// Wu's algorithm: two pixels per step along the major axis, weighted by their distance to the
// line. Coverage combines by maximum, so consecutive segments never darken their joins. A plot
// line of a few thousand points costs a fraction of a general path stroker's time.

#include <algorithm>
#include <cstdint>
#include <span>

#include "kelvanor-desk/traces/axis_scale.hpp"

namespace kelvanor::desk::traces {

// Lines no wider than this are drawn here; wider ones go through the path stroker.
inline constexpr float kThinLineWidth = 1.5f;

// The rows a drawing touched: [first, end), empty when first >= end.
struct TouchedRows {
    int first = 0;
    int end = 0;
    void add(int row) {
        if (first >= end) {
            first = row;
            end = row + 1;
            return;
        }
        first = std::min(first, row);
        end = std::max(end, row + 1);
    }
};

// Draws the polyline (points that are not finite break it) into a width x height mask and
// widens `rows` by the rows it touched. `intensity` scales the coverage (0..1) for lines
// narrower than a pixel.
void draw_thin_polyline(std::span<std::uint8_t> mask, int width, int height,
                        std::span<const ScreenPoint> points, float intensity, TouchedRows& rows);

}  // namespace kelvanor::desk::traces
