#pragma once
// Where a plot row's last trace raster spent its time, wall clock.

namespace kelvanor::desk::traces {

struct RasterTimings {
    double masks_ms = 0.0;      // decimating and drawing the layers that changed
    double composite_ms = 0.0;  // clearing the row and tinting the masks into it
};

}  // namespace kelvanor::desk::traces
