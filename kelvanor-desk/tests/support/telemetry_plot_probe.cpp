/*
 * Reads what a plot's canvas holds: its inner bounds, and the nested axes, traces and laps of its
 * frame flattened into one list.
 */
#include "support/telemetry_plot_probe.hpp"

#include "plot/plot_canvas.hpp"

namespace kelvanor::desk {

kui::Bounds TelemetryPlotProbe::drawing_area(const TelemetryPlot& plot) {
    return plot.canvas_->inner_bounds();
}

std::vector<TelemetryPlotProbe::Layer> TelemetryPlotProbe::layers(const TelemetryPlot& plot) {
    // A compact second pass counts as unfilled even when its trace's fill opacity is above 0.
    std::vector<Layer> out;
    for (const PlotAxisFrame& axis : plot.canvas_->frame()->axes)
        for (const PlotTraceFrame& trace : axis.traces)
            for (const PlotLapLayer& lap : trace.laps)
                out.push_back({.extra = lap.extra,
                               .filled = !lap.extra && trace.fill_opacity > 0,
                               .colour = lap.colour});
    return out;
}

}  // namespace kelvanor::desk
