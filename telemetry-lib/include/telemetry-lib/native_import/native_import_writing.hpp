#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The Samples frames of a snapshot, one at a time: each chunk of the snapshot
// with the video references of the samples it adds when the file keeps video
// positions. `state` is the file the snapshot was captured from; both must
// outlive the source. A frame over 1 MiB, or a stream (the import metadata
// included) over 64 MiB, is refused with the transfer's byte-limit text.
class NativeSampleFrames {
  public:
    static std::expected<NativeSampleFrames, std::string> create(RecordedSnapshot& snapshot,
                                                                 const TelemetryFileState& state);
    // The next frame's payload, valid until the next call; nothing once every
    // chunk was given.
    std::expected<std::optional<std::span<const std::uint8_t>>, std::string> next();

  private:
    NativeSampleFrames(RecordedSnapshot& snapshot, const TelemetryFileState& state,
                       std::uint64_t metadata_bytes);

    RecordedSnapshot* snapshot_;
    const TelemetryFileState* state_;
    bool with_video_;
    std::uint64_t total_;  // bytes of the stream so far
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> length_;
};

// The point at which a caller gives up on its samples, and what it then says.
struct SamplesDeadline {
    ExecutionInstant deadline{};
    std::string text;
};

// Writes every frame of NativeSampleFrames over the snapshot as a Samples
// frame. With a deadline, no chunk is started at or after it: the caller's
// text is returned instead.
std::expected<void, std::string> write_native_samples(
    NativeArchiveWriter& writer, RecordedSnapshot& snapshot, const TelemetryFileState& state,
    const std::optional<SamplesDeadline>& stop = std::nullopt);

}  // namespace kelvanor::telemetry
