#pragma once

// The report that tells the desktop program, before a file is imported, what
// the file provides and what the user still has to choose: the predefined
// channel mappings, the missing choices, the time units on offer and one page
// of the recorded channels a role can be given.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

// The report with the keys name, source, sample_count,
// absolute_recording_start, status, configuration_complete,
// native_configuration_dialog, requires_source_units, missing, mappings,
// time_source_unit, allowed_time_units, channels, channel_count, offset and
// next_offset, in this order. `channels` holds at most `limit` choices from
// `offset` on; an offset past the number of choices is invalid_arguments
// "Channel offset exceeds the available choices." (one equal to it gives an
// empty page). The file is only read.
std::expected<application::Json, application::ApplicationError> build_import_report(
    const telemetry::TelemetryFile& file, std::uint64_t offset, std::uint64_t limit);

// The recorded channels a role can be given, in the file's order: all but
// those the file names for a required role that is left unassigned.
std::vector<telemetry::ChannelCatalogEntry> import_channel_choices(
    const telemetry::TelemetryFile& file);

}  // namespace kelvanor::analysis
