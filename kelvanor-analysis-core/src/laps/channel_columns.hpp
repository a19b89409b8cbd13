#pragma once

// What the lap and optimal sample pages share about their channel columns.

#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

// A recorded selection as its name; a predefined one resolved against the
// file's mandatory channel names ("Unknown predefined channel '{}'. ...").
std::expected<telemetry::scripting::Channel, application::ApplicationError>
resolve_channel_selection(const application::records::lap_queries::ChannelSelection& selection,
                          const telemetry::TelemetryFile& file);

// The canonical concrete unit of a unit kind as JSON; null without a unit.
application::Json canonical_unit_json(const std::optional<telemetry::CanonicalUnit>& unit);

}  // namespace kelvanor::analysis
