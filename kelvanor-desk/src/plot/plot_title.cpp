/*
 * Joins the axis names in axis order, as in "Speed, Brake", and falls back to "Plot" when the
 * joined text is empty.
 */
#include "kelvanor-desk/plot/plot_title.hpp"

#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {

std::string plot_title(const TelemetryPlot& plot) {
    std::string title;
    for (const PlotAxisTraces& axis : plot.axes()) {
        if (!title.empty())
            title += ", ";
        title += axis.axis.settings().name;
    }
    return title.empty() ? std::string("Plot") : title;
}

}  // namespace kelvanor::desk
