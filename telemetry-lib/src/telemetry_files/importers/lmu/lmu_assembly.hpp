#pragma once

#include <expected>
#include <string>

#include "lmu_tick_base.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Builds the file from the tables of a database on their tick base: the time
// base, the position and motion channels derived from the GPS, speed, g force
// and steering tables, the channels kept as read, the event tables held from
// one value to the next, the finish point and the metadata. `path` gives the
// file its name.
std::expected<TelemetryFile, LmuError> assemble_lmu_tick_recording(const std::string& path,
                                                                   LmuTickRecording recording);

}  // namespace kelvanor::telemetry
