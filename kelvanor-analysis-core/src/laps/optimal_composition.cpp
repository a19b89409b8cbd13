/*
 * Builds an optimal lap from sealed laps of one or more outings and describes where each of its
 * sectors came from. Composition validates the choices, captures a copy of each lap with a
 * matching identity record, and passes the copies to the telemetry library. The identity and
 * sector functions later trace each piece of the result back to its record by comparing handles,
 * so the captured sources must stay with the composed lap.
 */
#include "kelvanor-analysis-core/laps/optimal_composition.hpp"

#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"
#include "laps/finite_number.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

ApplicationError invalid(const std::string& message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// A copy of the lap measured against `track`: the outings' geometries are
// equal, so one shared track lets the composition compare their sectors.
telemetry::LapPtr capture_lap(const telemetry::Lap& lap, const telemetry::TrackHandle& track) {
    // The track is replaced on a copy, so the lap in the source view stays as it was.
    telemetry::Lap copy = lap;
    if (copy.projection) {
        copy.projection->track = track;
    }
    return std::make_shared<const telemetry::Lap>(std::move(copy));
}

// The position of a source among the captured ones, by handle identity.
std::size_t source_position(const OptimalComposition& composition, const telemetry::LapPtr& lap) {
    for (std::size_t i = 0; i < composition.sources.size(); ++i) {
        // Compares the pointers, not the lap contents, so the composed lap must hold the same
        // handles that were captured. An equal copy would not be found.
        if (composition.sources[i] == lap) {
            return i;
        }
    }
    telemetry::fail_invariant("native optimal retains source Arc");
}

}  // namespace

// Has three outcomes: an error when the input is refused or time runs out, an empty optional when
// the laps are valid but yield no optimal lap, and otherwise the composition.
std::expected<std::optional<OptimalComposition>, ApplicationError> compose_optimal_lap(
    const std::vector<OptimalOutingChoice>& choices, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline) {
    if (choices.empty()) {
        return std::unexpected(invalid("Select laps from at least one outing."));
    }
    OptimalComposition composition;
    std::uint64_t rows = 0;
    telemetry::TrackHandle shared_track;
    for (const OptimalOutingChoice& choice : choices) {
        // The first outing is also compared with itself, so even a single outing needs track
        // geometry.
        if (auto same = compare_track_definitions(*choices.front().view, *choice.view); !same) {
            return std::unexpected(std::move(same.error()));
        }
        // The limit on the number of laps applies to each outing separately, while the row total
        // below runs across all of them.
        auto laps = resolve_selected_laps(*choice.view, choice.laps, limits);
        if (!laps) {
            return std::unexpected(std::move(laps.error()));
        }
        for (std::size_t i = 0; i < laps->size(); ++i) {
            const telemetry::Lap& lap = *(*laps)[i];
            if (!lap_is_sealed(*choice.view, lap)) {
                return std::unexpected(invalid(
                    "Optimal-lap sources must be sealed. Select older laps or a newer snapshot."));
            }
            const std::uint64_t count = native_sample_count(lap);
            // Saturates instead of wrapping, so a huge total still runs into the row limit.
            rows = count > std::numeric_limits<std::uint64_t>::max() - rows
                       ? std::numeric_limits<std::uint64_t>::max()
                       : rows + count;
            // Tested after each lap, so copying stops as soon as the limit is passed.
            if (rows > limits.max_source_rows) {
                return std::unexpected(invalid("Optimal composition is limited to " +
                                               std::to_string(limits.max_source_rows) +
                                               " source rows. Select fewer laps."));
            }
            // The first track found is kept for all later laps, whichever outing they come from.
            if (!shared_track) {
                shared_track = lap.track();
            }
            // Sources and identities grow together, and index i must mean the same lap in both
            // because source_position is used to index identities.
            composition.sources.push_back(capture_lap(lap, shared_track));
            composition.identities.push_back(
                {choice.view->source, choice.laps[i], choice.view->track});
        }
    }
    // Time is checked on both sides of the composition, which cannot be interrupted from here. A
    // result that arrives at or after the deadline is discarded.
    if (auto in_time =
            check_slice_before(deadline, "Optimal preparation exceeded its execution slice.");
        !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    auto lap = telemetry::OptimalLap::from_laps(composition.sources);
    if (auto in_time = check_slice_before(
            deadline, "Optimal composition exceeded its execution slice. Select fewer laps.");
        !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    if (!lap) {
        return std::optional<OptimalComposition>();
    }
    composition.lap = std::move(*lap);
    return std::optional<OptimalComposition>(std::move(composition));
}

// The pairs follow the order of the pieces, and a lap that supplies several sectors appears once
// for each. With sectors from laps A, B and A, the pairs name A, B, A.
Uuid composed_optimal_identity(const OptimalComposition& composition) {
    std::vector<std::pair<Uuid, Uuid>> pairs;
    for (const telemetry::LapPtr& piece : composition.lap.pieces) {
        const auto& identity = composition.identities[source_position(composition, piece)];
        pairs.emplace_back(identity.outing, identity.lap);
    }
    return optimal_lap_identity(pairs);
}

// Expects as identity the id of the composed lap. Piece i supplies sector i, so one index serves
// the optimal lap, the source lap and both sector ids.
Json composed_optimal_sectors(const OptimalComposition& composition, const Uuid& identity) {
    Json sectors = Json::array();
    for (std::size_t i = 0; i < composition.lap.pieces.size(); ++i) {
        const telemetry::Lap& source = *composition.lap.pieces[i];
        const auto& record =
            composition.identities[source_position(composition, composition.lap.pieces[i])];
        const telemetry::LapSectorSpan span = optimal_source_sector(source, i);
        Json entry = Json::object();
        entry["index"] = i;
        // This id belongs to the sector of the optimal lap, while source_sector below names the
        // same stretch in the recorded lap.
        entry["id"] = sector_identity(identity, i).to_string();
        entry["source_lap"] = record.lap.to_string();
        entry["source_outing"] = record.outing.to_string();
        entry["source_track"] = record.track ? Json(record.track->to_string()) : Json(nullptr);
        entry["source_sector"] = sector_identity(record.lap, i).to_string();
        entry["time"] = finite_number(telemetry::sector_duration(span));
        // Spans count from the start of the source lap, so its start is added to get an index into
        // the file: a lap starting at 1000.25 with a span from 120.5 gives 1120.75.
        entry["start_file_index"] = finite_number(source.start + span.start);
        entry["end_file_index"] = finite_number(source.start + span.end);
        sectors.push_back(std::move(entry));
    }
    return sectors;
}

}  // namespace kelvanor::analysis
