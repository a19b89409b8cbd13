#include "kelvanor-desk/root/widget_channel_trace.hpp"

#include "kelvanor-desk/widgets/widget_channels.hpp"

namespace kelvanor::desk::root {

namespace {

std::vector<traces::TraceLap> drawn_laps_of(const ChannelConstructionInputs& inputs) {
    std::vector<traces::TraceLap> laps;
    laps.reserve(inputs.laps.size());
    for (const ConstructionLap& lap : inputs.laps)
        laps.push_back({.kind = traces::TraceLapKind::Recorded, .identity = lap.lap.id()});
    return laps;
}

}  // namespace

traces::ChannelTrace build_widget_channel_trace(
    const std::optional<ChannelConstructionInputs>& inputs,
    const application::records::plot::PersistedTelemetryPlotChannel& slot,
    std::uint8_t settings_sync, ConstructionLapScope scope, traces::TraceEnvironment& environment,
    kui::App& app) {
    traces::ChannelTrace trace(widgets::trace_record(slot), false, app, environment);
    // Built suspended, so the synchronisation only takes the context; it loads nothing.
    trace.sync_settings(traces::settings_sync_of(settings_sync));
    // A widget drawing every loaded outing starts from the laps the command captured, so each
    // step prepares the laps the commit will show; once committed it follows the outings loaded
    // later, as the widget's own traces do.
    if (scope != ConstructionLapScope::selected && inputs) {
        trace.set_laps(traces::DrawnLaps::All);
        trace.set_extra_lap_limit(std::nullopt);  // a table gives values to every lap
        trace.set_extra_laps(drawn_laps_of(*inputs));
    }
    return trace;
}

}  // namespace kelvanor::desk::root
