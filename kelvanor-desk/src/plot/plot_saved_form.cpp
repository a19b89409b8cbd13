#include "kelvanor-desk/plot/plot_saved_form.hpp"

#include <utility>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {
namespace {

namespace saved_plot = application::records::plot;
using ChannelRecord = application::Record<saved_plot::PersistedTelemetryPlotChannel>;

// A trace the plot draws now, with the saved form it would be written as.
struct HeldTrace {
    application::Json saved;
    std::optional<traces::ChannelTrace> trace;
};

std::vector<HeldTrace> take_traces(TelemetryPlot& plot) {
    const PersistedTelemetryPlot now = plot.to_persisted();
    std::vector<HeldTrace> held;
    std::vector<PlotAxisTraces>& axes = plot.axes();
    for (std::size_t a = 0; a < axes.size() && a < now.axes.size(); ++a) {
        std::vector<traces::ChannelTrace>& axis_traces = axes[a].traces;
        for (std::size_t t = 0; t < axis_traces.size() && t < now.axes[a].channels.size(); ++t)
            held.push_back(
                {.saved = application::write_value<ChannelRecord>(now.axes[a].channels[t]),
                 .trace = std::move(axis_traces[t])});
    }
    axes.clear();
    return held;
}

// The held trace of exactly this saved form, taken out; a new trace when none is held.
traces::ChannelTrace trace_for(const saved_plot::PersistedTelemetryPlotChannel& channel,
                               std::vector<HeldTrace>& held, const TelemetryPlot& plot,
                               kui::App& app) {
    const application::Json wanted = application::write_value<ChannelRecord>(channel);
    for (HeldTrace& entry : held) {
        if (entry.trace && entry.saved == wanted) {
            traces::ChannelTrace kept = std::move(*entry.trace);
            entry.trace.reset();
            return kept;
        }
    }
    return plot.make_trace(channel, true, app);
}

}  // namespace

bool take_saved_form(TelemetryPlot& plot, const PersistedTelemetryPlot& saved, kui::App& app) {
    const PersistedTelemetryPlot now = plot.to_persisted();
    if (now.id != saved.id || now.laps != saved.laps || now.color_by != saved.color_by)
        return false;
    std::vector<HeldTrace> held = take_traces(plot);
    for (const saved_plot::PersistedTelemetryPlotAxis& saved_axis : saved.axes) {
        PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(saved_axis), {}};
        for (const saved_plot::PersistedTelemetryPlotChannel& channel : saved_axis.channels)
            axis.traces.push_back(trace_for(channel, held, plot, app));
        plot.axes().push_back(std::move(axis));
    }
    return true;
}

}  // namespace kelvanor::desk
