/*
 * Publishes a recording under a 16-byte identity. A snapshot is captured first, so a recording
 * that cannot be captured never reaches the registry and the caller gets an unavailable error.
 */
#include "kelvanor-application/telemetry_sources/telemetry_source_registry.hpp"

namespace kelvanor::application {

std::expected<std::shared_ptr<const RecordedSourcePublication>, ApplicationError>
publish_recorded_source(TelemetrySourceRegistry& registry, telemetry::TelemetryFile storage,
                        const std::array<std::uint8_t, 16>& source_identity,
                        std::shared_ptr<const RecordedSnapshotService> snapshots) {
    auto capture = snapshots->capture(storage, source_identity);
    if (!capture) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable, capture.error()));
    }
    // Storage and service are given away only here, after the capture has used both.
    auto publication = std::make_shared<const RecordedSourcePublication>(
        std::move(storage), source_identity, (*capture)->transfer_chunk_count(),
        std::move(snapshots));
    registry.register_recorded_source(publication);
    return publication;
}

}  // namespace kelvanor::application
