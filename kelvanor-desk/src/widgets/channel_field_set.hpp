#pragma once
// The channel fields of one widget channel: its channel, the display unit it is shown in (the units
// of the channel's quantity, or the global choice) and its smoothing. Each control keeps its state
// in the window under `prefix` and hands every change on as an edit of the channel record.

#include <functional>
#include <optional>
#include <string>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::desk {

using ChannelRecordEdit =
    std::function<void(application::records::plot::PersistedTelemetryPlotChannel&)>;
using ChannelRecordEditor = std::function<void(const ChannelRecordEdit& change, kui::App& app)>;

settings_form::ChannelFieldSet channel_field_set(
    const application::records::plot::PersistedTelemetryPlotChannel& record,
    std::optional<telemetry::CanonicalUnit> quantity, const std::string& prefix,
    ChannelRecordEditor edit, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
