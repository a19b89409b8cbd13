#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/telemetry_sources/recorded_source_publication.hpp"

// Where the desktop program's loaded recordings are made known to the
// assistant side. The registry keeps each publication and calls it when the
// assistant side asks about that source.
namespace kelvanor::application {

class TelemetrySourceRegistry {
  public:
    virtual ~TelemetrySourceRegistry() = default;
    virtual void register_recorded_source(
        std::shared_ptr<const RecordedSourcePublication> publication) = 0;
};

// Captures the completed recording once to learn its transfer chunk count,
// then registers its first publication (no channel selection). A capture
// refusal is `unavailable` with the snapshot's message and registers nothing.
std::expected<std::shared_ptr<const RecordedSourcePublication>, ApplicationError>
publish_recorded_source(TelemetrySourceRegistry& registry, telemetry::TelemetryFile storage,
                        const std::array<std::uint8_t, 16>& source_identity,
                        std::shared_ptr<const RecordedSnapshotService> snapshots);

}  // namespace kelvanor::application
