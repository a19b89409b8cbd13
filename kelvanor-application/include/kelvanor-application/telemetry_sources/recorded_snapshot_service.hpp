#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/telemetry_sources/recorded_query.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

// What a recorded source publication needs of the recorded snapshot: captures
// of a completed recording, chunked transfers of a capture, projection records
// and raw row projections. Each failure is the snapshot's own message text; the
// publication gives it its error code.
namespace kelvanor::application {

// A resumable producer of chunks; its refusals are message texts.
class RecordedChunkSource {
  public:
    virtual ~RecordedChunkSource() = default;
    // The next chunk; nothing once every chunk was produced.
    virtual std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next() = 0;
};

// The immutable data captured for one transfer or projection.
class RecordedCapture {
  public:
    virtual ~RecordedCapture() = default;
    // The number of chunks a transfer of this capture delivers.
    virtual std::uint64_t transfer_chunk_count() const = 0;
    // The transfer from the boundary `through`, or a refusal of the boundary.
    virtual std::expected<std::unique_ptr<RecordedChunkSource>, std::string> start_transfer(
        std::uint64_t through) const = 0;
    // The record that describes a projection capture.
    virtual std::expected<Json, std::string> projection_record() const = 0;
};

class RecordedSnapshotService {
  public:
    virtual ~RecordedSnapshotService() = default;
    // The whole completed recording.
    virtual std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture(
        const telemetry::TelemetryFile& storage,
        const std::array<std::uint8_t, 16>& source_identity) const = 0;
    // The listed channels and the channels they depend on.
    virtual std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture_projection(
        const telemetry::TelemetryFile& storage,
        const std::array<std::uint8_t, 16>& source_identity,
        const std::vector<telemetry::ChannelName>& channels) const = 0;
    // Rows of the listed channels from an offset, held to the limits of the
    // request's kind.
    virtual std::expected<std::unique_ptr<RecordedChunkSource>, std::string> prepare_raw_projection(
        const telemetry::TelemetryFile& storage, const RecordedRowsRequest& request) const = 0;
};

}  // namespace kelvanor::application
