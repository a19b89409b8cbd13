/*
 * Lists the laps of a recorded outing as JSON, with identities that match the worker's, and builds
 * the outing state that carries the list. Each stage is bounded: a catalog that breaks a limit is
 * dropped whole, never shortened, and the state is then written without it.
 */
#include "kelvanor-desk/files_panel/lap_catalog.hpp"

#include <cmath>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-application/track_identities.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;

// The id of the lap's first whole sample, as the worker names the lap's start.
std::optional<std::uint64_t> first_sample_id(const telemetry::TelemetryFile& outing,
                                             const telemetry::Lap& lap) {
    // With 100 samples, a start of 12.7 gives index 12, and a negative start or NaN gives 0. A
    // start of 100 or more has no sample and yields no id.
    const double start = lap.start > 0.0 ? std::floor(lap.start) : 0.0;
    // Compared before the conversion: a start beyond every index has no integer to convert to.
    if (!(start < static_cast<double>(outing.sample_count())))
        return std::nullopt;
    return outing.sample_id_at(static_cast<std::uint64_t>(start));
}

// A recorded outing is sealed, so every lap can be a reference.
Json catalog_entry(const telemetry::TelemetryFile& outing, const CatalogLap& lap,
                   std::uint64_t index, bool with_sectors) {
    Json entry = telemetry::to_json(
        telemetry::lap_summary(*lap.lap, first_sample_id(outing, *lap.lap), true, with_sectors));
    analysis::stamp_lap_identity(lap.id, index, entry);
    return entry;
}

bool within_limits(const telemetry::TelemetryFile& outing, const telemetry::TrackHandle& track,
                   std::size_t lap_count) {
    // A count equal to the limit still passes, here and for sectors.
    if (lap_count > lap_catalog_max_laps)
        return false;
    if (track && track->sectors().size() > lap_catalog_max_sectors)
        return false;
    // A file still being written has no settled laps to list.
    return outing.try_is_complete();
}

}  // namespace

// The nil source makes this depend on the track's text alone, so the same track has one definition
// identity across sources.
Uuid track_definition_identity(const telemetry::Track& track) {
    return application::track_identities_of_text(Uuid::nil(), telemetry::track_to_json(track))
        .definition;
}

Uuid catalog_lap_identity(const Uuid& source, const telemetry::TelemetryFile& outing,
                          const telemetry::TrackHandle& track, const telemetry::Lap& lap) {
    // The worker scopes the track to the source before it names laps with it.
    std::optional<Uuid> track_id;
    // A lap without a track is still named, from its source, first sample and start time.
    if (track)
        track_id =
            application::track_identities_of_text(source, telemetry::track_to_json(*track)).track;
    return analysis::lap_identity_key(source, track_id, first_sample_id(outing, lap),
                                      telemetry::lap_start_time(lap));
}

SharedJson build_lap_catalog(const Uuid& source, const telemetry::TelemetryFile& outing,
                             const telemetry::TrackHandle& track,
                             const std::vector<CatalogLap>& laps) {
    if (!within_limits(outing, track, laps.size()))
        return nullptr;
    Json entries = Json::array();
    std::size_t total_bytes = 0;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        // Sector details are asked for only when there is a track to define them.
        Json entry = catalog_entry(outing, laps[i], i, track != nullptr);
        const std::size_t bytes = telemetry::json::write_json(entry).size();
        total_bytes += bytes;
        // Sizes are those of the written JSON. The total covers the entries alone, not the
        // separators or the fields added around them below.
        if (bytes > lap_catalog_entry_limit_bytes || total_bytes > lap_catalog_entries_limit_bytes)
            return nullptr;
        entries.push_back(std::move(entry));
    }
    Json catalog = Json::object();
    catalog["version"] = 1;
    catalog["source"] = source.to_string();
    catalog["native_revision"] = outing.revision();
    // A missing track is written as an explicit null, so the field is present either way.
    catalog["track_definition"] =
        track ? Json(track_definition_identity(*track).to_string()) : Json(nullptr);
    catalog["laps"] = std::move(entries);
    return std::make_shared<const Json>(std::move(catalog));
}

Json recorded_outing_state(const telemetry::TrackHandle& track, const SharedJson& catalog) {
    Json state = Json::object();
    state["track"] = track ? Json(telemetry::track_to_json_value(*track)) : Json(nullptr);
    state["finished"] = true;
    if (!catalog)
        return state;
    state["lap_catalog"] = *catalog;
    // The limit applies to the whole state, so a catalog within its own limits can still be
    // dropped when the track's JSON is large. The track itself is kept whatever its size.
    if (telemetry::json::write_json(state).size() > recorded_outing_state_limit_bytes)
        state.erase("lap_catalog");
    return state;
}

}  // namespace kelvanor::desk
