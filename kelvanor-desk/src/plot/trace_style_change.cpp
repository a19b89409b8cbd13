/*
 * Changes the style of one trace, looked up by id across the axes of a plot. The lookup and the
 * validation both come before the first write, so a failed call leaves the old style in place and
 * sends no notification.
 */
#include "kelvanor-desk/plot/trace_style_change.hpp"

#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {

namespace {

traces::ChannelTrace* find_trace(TelemetryPlot& plot, const std::array<std::uint8_t, 16>& id) {
    for (PlotAxisTraces& axis : plot.axes())
        for (traces::ChannelTrace& trace : axis.traces)
            if (trace.id() == id)
                return &trace;
    return nullptr;
}

}  // namespace

std::expected<void, application::ApplicationError> apply_trace_style(
    TelemetryPlot& plot, const std::array<std::uint8_t, 16>& trace_id,
    const TraceStyleChange& change, kui::Context<TelemetryPlot>& cx) {
    // This points into the plot's own trace storage, so don't keep it past a change to the axes or
    // traces.
    traces::ChannelTrace* trace = find_trace(plot, trace_id);
    if (trace == nullptr)
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::not_found, trace_gone_message));
    if (auto checked = traces::validate_trace_style(change.fill_opacity, change.point_radius);
        !checked)
        return checked;
    trace->set_style(change.fill_opacity, change.point_radius, change.line_style,
                     change.show_value);
    cx.notify();
    return {};
}

}  // namespace kelvanor::desk
