/*
 * Flattens a plot into its title and one show-value flag per trace, ordered by axis and then by
 * trace, so a flag is found by position alone.
 */
#include "kelvanor-desk/plot/plot_shown_values.hpp"

#include "kelvanor-desk/plot/plot_title.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {

settings_form::ShownValuesPlot plot_shown_values(const TelemetryPlot& plot) {
    settings_form::ShownValuesPlot shown{.title = plot_title(plot), .traces_show_value = {}};
    for (const PlotAxisTraces& axis : plot.axes())
        for (const traces::ChannelTrace& trace : axis.traces)
            shown.traces_show_value.push_back(trace.show_value());
    return shown;
}

}  // namespace kelvanor::desk
