#pragma once

// The channel inputs of an aggregation script bound to the recorded
// channels of a held source, for a range of its rows.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/series/aggregation_script_preparation.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

struct BoundChannelInput {
    std::string input;
    telemetry::ChannelName channel;
};

// Each channel input in declaration order: its binding in the aggregation request's inputs
// ({"channel": {system, name}} or {"predefined": name}), else its declared
// default, turned into a channel the source records. Per-lap quantities
// (time, delta T and the other computed channels) cannot be read over rows.
// An optional input that cannot be bound is left out; any other refusal is
// `invalid_arguments` "Input '{input}' of {script}: {reason}.", the script
// named by its path, else its declared name.
std::expected<std::vector<BoundChannelInput>, application::ApplicationError>
bind_script_channel_inputs(const PreparedAggregationScript& prepared,
                           const telemetry::TelemetryFile& source);

}  // namespace kelvanor::analysis
