/*
 * Brings a plot to a new saved form while reusing the traces it already holds. take_saved_form
 * changes the plot in place and matches traces by their whole saved form; rebuild_plot makes a new
 * plot and matches them by id. Both first call take_traces, which empties the old plot, then walk
 * the saved axes and claim held traces one by one. Traces that nobody claims go away with the
 * list.
 */
#include "kelvanor-desk/plot/plot_saved_form.hpp"

#include <utility>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"

namespace kelvanor::desk {
namespace {

namespace saved_plot = application::records::plot;
using ChannelRecord = application::Record<saved_plot::PersistedTelemetryPlotChannel>;

// A trace the plot draws now, with the saved form it would be written as.
struct HeldTrace {
    // Kept as JSON so that trace_for can compare every written field at once.
    application::Json saved;
    // Emptied once the trace is claimed, so two channels with equal saved forms never get the same
    // trace.
    std::optional<traces::ChannelTrace> trace;
};

// Leaves the plot without axes; the caller has to fill them again or replace the plot.
std::vector<HeldTrace> take_traces(TelemetryPlot& plot) {
    // The saved form must be read before the traces are moved out, since it describes them.
    const PersistedTelemetryPlot now = plot.to_persisted();
    std::vector<HeldTrace> held;
    std::vector<PlotAxisTraces>& axes = plot.axes();
    // Traces and saved channels are paired by position, so both loops stop at the shorter list.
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
            // A moved-from optional still counts as holding a value; only the reset marks the
            // entry as taken.
            entry.trace.reset();
            return kept;
        }
    }
    return plot.make_trace(channel, true, app);
}

// The held trace of the same identity, carried over into a trace of `channel` for the new plot;
// a new trace of it when none is held or its saved form changed.
traces::ChannelTrace carried_trace(const saved_plot::PersistedTelemetryPlotChannel& channel,
                                   std::vector<HeldTrace>& held, const traces::TraceOwnerLink& plot,
                                   traces::DrawnLaps laps, traces::TraceEnvironment& environment,
                                   kui::App& app) {
    for (HeldTrace& entry : held) {
        if (!entry.trace || entry.trace->style_snapshot().id != channel.id.bytes)
            continue;
        std::optional<traces::ChannelTrace> carried =
            TelemetryPlot::carry_over_trace(*entry.trace, channel, plot, laps, environment);
        // The entry is used up even when it could not be carried over, so a later channel with the
        // same id gets a new trace.
        entry.trace.reset();
        if (carried)
            return std::move(*carried);
        break;
    }
    traces::ChannelTrace fresh = TelemetryPlot::new_trace(channel, true, laps, app, environment);
    // A new trace is made without an owner, while carry_over_trace is handed the link directly.
    fresh.set_owner(plot);
    return fresh;
}

}  // namespace

kui::Entity<TelemetryPlot> rebuild_plot(const kui::Entity<TelemetryPlot>& old,
                                        const PersistedTelemetryPlot& saved, kui::App& app) {
    // The old plot is emptied before the new one exists, and notified because it has nothing left
    // to draw.
    std::vector<HeldTrace> held =
        app.update(old, [](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
            cx.notify();
            return take_traces(plot);
        });
    auto environment = std::make_shared<traces::AppTraceEnvironment>(app);
    const traces::DrawnLaps laps = saved.laps == application::records::widgets::DrawnLaps::all
                                       ? traces::DrawnLaps::All
                                       : traces::DrawnLaps::Selected;
    // Taken before the pointer is moved into the call below; the move leaves the environment
    // itself where it is.
    traces::TraceEnvironment& reads = *environment;
    // The axes are built in a callback because each trace needs the owner link of the new plot,
    // which exists only once creation has begun.
    return TelemetryPlot::create_with_axes(
        app, saved, std::move(environment), [&](const traces::TraceOwnerLink& plot) {
            std::vector<PlotAxisTraces> axes;
            for (const saved_plot::PersistedTelemetryPlotAxis& saved_axis : saved.axes) {
                PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(saved_axis), {}};
                for (const saved_plot::PersistedTelemetryPlotChannel& channel : saved_axis.channels)
                    axis.traces.push_back(carried_trace(channel, held, plot, laps, reads, app));
                axes.push_back(std::move(axis));
            }
            return axes;
        });
}

bool take_saved_form(TelemetryPlot& plot, const PersistedTelemetryPlot& saved, kui::App& app) {
    const PersistedTelemetryPlot now = plot.to_persisted();
    // Checked before any trace is taken, so a refused plot is left untouched and the caller can
    // rebuild it instead.
    if (now.id != saved.id || now.laps != saved.laps || now.color_by != saved.color_by)
        return false;
    std::vector<HeldTrace> held = take_traces(plot);
    for (const saved_plot::PersistedTelemetryPlotAxis& saved_axis : saved.axes) {
        PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(saved_axis), {}};
        for (const saved_plot::PersistedTelemetryPlotChannel& channel : saved_axis.channels)
            axis.traces.push_back(trace_for(channel, held, plot, app));
        plot.axes().push_back(std::move(axis));
    }
    // Runs last, when all axes and traces are in place.
    plot.register_targets(app);
    return true;
}

}  // namespace kelvanor::desk
