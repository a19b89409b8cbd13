#pragma once

#include <expected>
#include <optional>
#include <string>

#include "telemetry-lib/telemetry_files/importers/pi/pi_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Reads a PI workbook (.xls with the sheets "Outing Information" and "Channel
// Data", and optionally "Event Data"). Nothing, without an error, when the
// workbook does not have that layout. The columns become channels as they
// stand; the user assigns the standard channels and their units afterwards.
std::expected<std::optional<TelemetryFile>, PiError> read_pi_workbook(const std::string& path);

}  // namespace kelvanor::telemetry
