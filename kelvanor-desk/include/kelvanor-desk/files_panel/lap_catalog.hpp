#pragma once
// The lap catalog of one loaded outing and the published state around it. The assistant side
// answers lap queries from this catalog, so every lap carries the identity the analysis worker
// gives it, and the catalog names the outing's native revision and track definition so a reader
// can tell whether it still belongs to the snapshot it asks about.
//
// A catalog is complete or absent, never truncated: more than 1024 laps, more than 64 sectors, an
// entry over 64 KiB, entries adding up past 256 KiB, or a file still being written give none.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/projection.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t lap_catalog_max_laps = 1024;
inline constexpr std::size_t lap_catalog_max_sectors = 64;
inline constexpr std::size_t lap_catalog_entry_limit_bytes = 65'536;
// The entries' texts may add up to 256 KiB; one more byte drops the catalog.
inline constexpr std::size_t lap_catalog_entries_limit_bytes = 262'144;
inline constexpr std::size_t recorded_outing_state_limit_bytes = 6'291'456;

struct CatalogLap {
    telemetry::LapPtr lap;
    application::Uuid id;
};

using SharedJson = std::shared_ptr<const application::Json>;

// The catalog object {"version", "source", "native_revision", "track_definition", "laps"}, or
// null when a limit is passed.
SharedJson build_lap_catalog(const application::Uuid& source,
                             const telemetry::TelemetryFile& outing,
                             const telemetry::TrackHandle& track,
                             const std::vector<CatalogLap>& laps);

// {"track", "finished", "lap_catalog"}; the catalog is left out when the state would pass 6 MiB.
application::Json recorded_outing_state(const telemetry::TrackHandle& track,
                                        const SharedJson& catalog);

// The identity of the track's definition, the same whichever outing uses it: the one the analysis
// worker names for the same track, so it accepts the catalog as the outing's.
application::Uuid track_definition_identity(const telemetry::Track& track);

// The identity the analysis worker gives a recorded lap of the outing with this source, detected
// against `track` (none: the file's own finish point).
application::Uuid catalog_lap_identity(const application::Uuid& source,
                                       const telemetry::TelemetryFile& outing,
                                       const telemetry::TrackHandle& track,
                                       const telemetry::Lap& lap);

}  // namespace kelvanor::desk
