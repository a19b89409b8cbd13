#pragma once
// What the tests read of a plot beside what it draws: where its traces were last drawn.

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

struct TelemetryPlotProbe {
    // In window pixels; empty before the first paint.
    static kui::Bounds drawing_area(const TelemetryPlot& plot);
};

}  // namespace kelvanor::desk
