#pragma once

#include <expected>
#include <string>

#include "telemetry-lib/telemetry_files/akln/akln_file_error.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_recording.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// Reads an akln device recording of any layout into a telemetry file.
std::expected<TelemetryFile, AklnFileError> read_akln_file(const std::string& path);

// Appends one data line of a version-2 or legacy recording as the file's next
// sample; refuses it (leaving the file as it was) with the reason.
std::expected<void, std::string> read_legacy_akln_data(const TelemetryFile& file,
                                                       const AklnHeader& header,
                                                       const AklnDataLine& line);

// Appends one item of a v3 recording: a sample row as the next sample, or an
// event; refuses it with the reason. `header` gives the row's channel order.
std::expected<void, std::string> append_recording_item(const TelemetryFile& file,
                                                       const AklnHeader& header,
                                                       const RecordingItem& item);

}  // namespace kelvanor::telemetry
