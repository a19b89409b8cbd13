#include "support/telemetry_plot_probe.hpp"

#include "plot/plot_canvas.hpp"

namespace kelvanor::desk {

kui::Bounds TelemetryPlotProbe::drawing_area(const TelemetryPlot& plot) {
    return plot.canvas_->inner_bounds();
}

}  // namespace kelvanor::desk
