#pragma once
// What the tests read of a plot beside what it draws: where its traces were last drawn.

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"

#include <vector>

namespace kelvanor::desk {

struct TelemetryPlotProbe {
    // In window pixels; empty before the first paint.
    static kui::Bounds drawing_area(const TelemetryPlot& plot);
    // Each lap layer of the last frame, axis by axis and trace by trace in painting order, as
    // (compact second pass, has the trace's fill, colour).
    struct Layer {
        bool extra;
        bool filled;
        kui::Hsla colour;
        friend bool operator==(const Layer&, const Layer&) = default;
    };
    static std::vector<Layer> layers(const TelemetryPlot& plot);
};

}  // namespace kelvanor::desk
