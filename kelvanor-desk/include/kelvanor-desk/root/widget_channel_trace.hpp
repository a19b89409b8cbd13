#pragma once
// The trace of one channel slot of a widget, built for a structural command from the inputs the
// command captured: the slot's saved channel, the one-time synchronisation with the presentation
// context that the widget's kind asks of its slot traces, and, for a widget that draws every
// loaded outing, the captured laps as the loaded laps it starts from. The trace is built without
// loading; the command prepares its laps afterwards. UI thread only; never fails.

#include <cstdint>
#include <optional>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"

namespace kelvanor::desk::root {

// `settings_sync`: 0 none, 1 the first, any other value the second one-time synchronisation.
// `environment` must outlive the trace.
traces::ChannelTrace build_widget_channel_trace(
    const std::optional<ChannelConstructionInputs>& inputs,
    const application::records::plot::PersistedTelemetryPlotChannel& slot,
    std::uint8_t settings_sync, ConstructionLapScope scope, traces::TraceEnvironment& environment,
    kui::App& app);

}  // namespace kelvanor::desk::root
