#pragma once

#include "kelvanor-application/telemetry_sources/recorded_snapshot_service.hpp"

// The recorded snapshots of the telemetry library behind the publication's
// seam: captures and projections of a sealed file, their chunked transfers,
// and the row pages of the raw and the larger page projections.
namespace kelvanor::application {

class RecordedSnapshots final : public RecordedSnapshotService {
  public:
    std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture(
        const telemetry::TelemetryFile& storage,
        const std::array<std::uint8_t, 16>& source_identity) const override;
    std::expected<std::shared_ptr<const RecordedCapture>, std::string> capture_projection(
        const telemetry::TelemetryFile& storage,
        const std::array<std::uint8_t, 16>& source_identity,
        const std::vector<telemetry::ChannelName>& channels) const override;
    // A "raw" page is held to the raw limits, a plot, export or aggregate page
    // to the larger limits of the page projection; both refuse with the
    // projection's own message.
    std::expected<std::unique_ptr<RecordedChunkSource>, std::string> prepare_raw_projection(
        const telemetry::TelemetryFile& storage, const RecordedRowsRequest& request) const override;
};

}  // namespace kelvanor::application
