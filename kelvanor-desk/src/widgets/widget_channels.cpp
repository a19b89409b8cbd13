/*
 * Converts saved channel records to trace records and installs a prepared trace, first creating
 * the held trace if there is none.
 */
#include "kelvanor-desk/widgets/widget_channels.hpp"

namespace kelvanor::desk::widgets {

traces::PersistedTelemetryPlotChannel trace_record(
    const application::records::plot::PersistedTelemetryPlotChannel& saved) {
    // The line style crosses by number, so both enums must keep the same values.
    return {
        .id = saved.id.bytes,
        .channel = saved.channel,
        .display_unit_override = saved.display_unit_override,
        .fill_opacity = saved.fill_opacity,
        .smoothness = saved.smoothness,
        .line_style = static_cast<traces::LineStyle>(static_cast<std::uint8_t>(saved.line_style)),
        .point_radius = saved.point_radius,
        .show_value = saved.show_value};
}

traces::ChannelTrace install_prepared_trace(
    std::optional<traces::ChannelTrace>& held, traces::ChannelTrace prepared,
    const application::records::plot::PersistedTelemetryPlotChannel& saved, kui::App& app,
    traces::TraceEnvironment& environment) {
    // The new trace is only a base; replace_state then runs for first and later installs alike.
    if (!held)
        held.emplace(trace_record(saved), false, app, environment);
    return held->replace_state(std::move(prepared));
}

}  // namespace kelvanor::desk::widgets
