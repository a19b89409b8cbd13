#pragma once

// A source's complete channel configuration as the worker writes it in a track change's reply
// ("before", "after"), read back when the desktop program restores one of them.

#include <expected>
#include <string>

#include "kelvanor-application/json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::mcp::worker {

// {assignments: {label: assignment}, source_units: {label: unit}, time_unit: name or null,
// requires_source_units: bool}; the reader's message names what is wrong.
std::expected<telemetry::Configuration, std::string> read_recorded_configuration(
    const application::Json& value);

}  // namespace kelvanor::mcp::worker
