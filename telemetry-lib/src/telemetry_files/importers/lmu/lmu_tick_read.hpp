#pragma once

#include <expected>
#include <string>

#include "lmu_tick_base.hpp"
#include "telemetry-lib/telemetry_files/importers/lmu/lmu_error.hpp"

namespace kelvanor::telemetry {

// Opens the database read-only and reads every listed table, the sampled
// tables straight onto the tick base as their rows come from the database.
std::expected<LmuTickRecording, LmuError> read_lmu_tick_recording(const std::string& path);

}  // namespace kelvanor::telemetry
