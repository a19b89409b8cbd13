#pragma once

#include <expected>
#include <optional>
#include <string>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_header.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

// The sending side of a native import: what the analysis worker writes for a
// prepared file.
namespace kelvanor::telemetry {

// The import metadata of a captured file: its recorded header, the file's
// role bindings, source units and video files.
NativeImportHeader native_import_header_of(const RecordedHeader& recorded,
                                           const TelemetryFileState& state);

// The point at which a caller gives up on its samples, and what it then says.
struct SamplesDeadline {
    ExecutionInstant deadline{};
    std::string text;
};

// Writes every chunk of the snapshot as a Samples frame, each with the video
// references of the samples it adds when the file keeps video positions.
// `state` is the file the snapshot was captured from. With a deadline, no
// chunk is started at or after it: the caller's text is returned instead.
std::expected<void, std::string> write_native_samples(
    NativeArchiveWriter& writer, RecordedSnapshot& snapshot, const TelemetryFileState& state,
    const std::optional<SamplesDeadline>& stop = std::nullopt);

}  // namespace kelvanor::telemetry
