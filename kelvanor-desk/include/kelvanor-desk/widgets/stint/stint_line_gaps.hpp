#pragma once
// Where a stint's line breaks in track distance: between two points, or between a lap's last
// point and the next lap's first, that lie farther apart than three pixels' worth of x, and never
// less than a fiftieth of a lap slot.

#include <algorithm>

namespace kelvanor::desk::widgets {

inline double stint_gap_threshold(double units_per_px) {
    return std::max(3.0 * units_per_px, 0.02);
}

}  // namespace kelvanor::desk::widgets
