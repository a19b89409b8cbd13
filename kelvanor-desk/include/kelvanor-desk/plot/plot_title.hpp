#pragma once
// A plot is named by its axes, as its rows show them: their names joined by ", ", or "Plot" when
// they name nothing.

#include <string>

namespace kelvanor::desk {

class TelemetryPlot;

std::string plot_title(const TelemetryPlot& plot);

}  // namespace kelvanor::desk
