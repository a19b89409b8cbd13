#pragma once
// Where a plot row's last trace raster spent its time, wall clock. The layers of a row are
// drawn one after another on one thread, so their own times add up to `masks_ms`.

namespace kelvanor::desk::traces {

struct RasterTimings {
    double masks_ms = 0.0;       // decimating and drawing the layers that changed
    double composite_ms = 0.0;   // clearing the row and tinting the masks into it
    double decimation_ms = 0.0;  // the changed layers choosing their points, added up
    double drawing_ms = 0.0;     // the changed layers drawing those points, added up
};

// Where a plot's frames spent the UI thread's time, added up since the plot was made.
struct PlotPaintTimings {
    double trace_checks_ms = 0.0;  // which layers are drawn and which rasters are still good
    double raster_wait_ms = 0.0;   // waiting in paint for rows still on the raster pool
    double axis_text_ms = 0.0;     // the axis charts: ticks, grid and their labels
};

}  // namespace kelvanor::desk::traces
