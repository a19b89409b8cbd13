#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {

// What the document repeats of the recorded header.
struct MetadataHeader {
    std::optional<std::string> name;
    std::array<std::uint8_t, 16> logical_session{};
    std::array<std::uint8_t, 16> stream_epoch{};
    std::uint64_t revision = 0;
    std::optional<telemetry::RecordedConfiguration> configuration;
};

// The description of an outing for its inspection: name and size, every
// recorded channel with its id and units, the standard mappings, the
// availability of the 26 predefined script channels, the import's channel
// configuration and the two stream identifiers.
application::Json build_outing_metadata(const telemetry::TelemetryFile& source,
                                        const application::Uuid& id_namespace,
                                        const MetadataHeader& header, std::uint64_t sample_count,
                                        bool track_geometry_configured);

}  // namespace kelvanor::analysis
