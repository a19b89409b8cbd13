/*
 * Builds the JSON description of a lap composed from the selected laps' sectors. A request is
 * resolved to laps, then checked for size, sealing and time, and only then handed to
 * telemetry::OptimalLap::from_laps, so a refused request never pays for the composition. The laps
 * that supplied the sectors determine the composed lap's id, and that id in turn seeds the id of
 * each sector. A selection without a complete sector set is still a successful outcome, with
 * status "unavailable"; errors are kept for requests that cannot be processed.
 */
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"

#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "laps/finite_number.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::string_view slice_message =
    "Lap analysis exceeded its execution slice. Select fewer laps or channels.";
constexpr std::string_view unavailable_reason =
    "No coherent complete sector set exists for the selected laps and track.";

Json id_list(const std::vector<Uuid>& ids) {
    Json list = Json::array();
    for (const Uuid& id : ids) {
        list.push_back(id.to_string());
    }
    return list;
}

// The view's own shared handle of a recorded lap; the open lap is copied.
telemetry::LapPtr share_lap(const SourceView& view, const telemetry::Lap* lap) {
    // The match is by address, not by content, so a lap gets the view's handle only if the pointer
    // came from the view's own list.
    if (view.laps != nullptr) {
        for (const telemetry::LapPtr& held : *view.laps) {
            if (held.get() == lap) {
                return held;
            }
        }
    }
    return std::make_shared<const telemetry::Lap>(*lap);
}

std::expected<void, ApplicationError> check_size(const LapRefs& laps,
                                                 const AnalysisLimits& limits) {
    std::uint64_t rows = 0;
    for (const telemetry::Lap* lap : laps) {
        const std::uint64_t count = native_sample_count(*lap);
        // The sum saturates instead of wrapping, since a wrapped total could be small enough to
        // pass the limits below.
        rows = count > std::numeric_limits<std::uint64_t>::max() - rows
                   ? std::numeric_limits<std::uint64_t>::max()
                   : rows + count;
    }
    // The same row total is held against both limits, so the smaller one decides: with 500 allowed
    // rows and 300 allowed values, 400 rows are refused.
    if (rows > limits.max_source_rows || rows > limits.max_calculated_values) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Select fewer laps or channels: maximum " + std::to_string(limits.max_source_rows) +
                " source rows and " + std::to_string(limits.max_calculated_values) +
                " calculated values."));
    }
    return {};
}

std::expected<void, ApplicationError> check_sealed(const SourceView& view, const LapRefs& laps) {
    for (const telemetry::Lap* lap : laps) {
        if (!lap_is_sealed(view, *lap)) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "Optimal-lap sources must be sealed. Choose older laps or a newer snapshot."));
        }
    }
    return {};
}

Json sector_entries(const telemetry::OptimalLap& optimal, const Uuid& optimal_id,
                    const std::vector<Uuid>& piece_ids, const Uuid& outing) {
    Json sectors = Json::array();
    // Piece i supplies sector i of the composed lap, so the one index selects the lap, its
    // identity and the sector inside that lap. piece_ids must therefore run parallel to
    // optimal.pieces.
    for (std::size_t i = 0; i < optimal.pieces.size(); ++i) {
        const telemetry::Lap& source = *optimal.pieces[i];
        const telemetry::LapSectorSpan span = optimal_source_sector(source, i);
        Json entry = Json::object();
        entry["index"] = i;
        entry["id"] = sector_identity(optimal_id, i).to_string();
        entry["source_sector"] = sector_identity(piece_ids[i], i).to_string();
        entry["source_lap"] = piece_ids[i].to_string();
        entry["source_outing"] = outing.to_string();
        entry["time"] = finite_number(telemetry::sector_duration(span));
        // Span positions count from the lap's start, so the start is added to get file positions:
        // a lap starting at 1000 with a span from 250 to 480 gives 1250 and 1480.
        entry["start_file_index"] = finite_number(source.start + span.start);
        entry["end_file_index"] = finite_number(source.start + span.end);
        sectors.push_back(std::move(entry));
    }
    return sectors;
}

Json complete_description(const SourceView& view, const telemetry::OptimalLap& optimal,
                          const std::vector<Uuid>& laps) {
    std::vector<Uuid> piece_ids;
    std::vector<std::pair<Uuid, Uuid>> pairs;
    for (const telemetry::LapPtr& piece : optimal.pieces) {
        piece_ids.push_back(lap_identity(view, *piece));
        // Pairs stay in sector order and repeat a lap that supplies several sectors. Two
        // selections from one view that yield the same pieces thus share an id although their
        // "sources" may differ.
        pairs.emplace_back(view.source, piece_ids.back());
    }
    const Uuid id = optimal_lap_identity(pairs);
    Json description = Json::object();
    description["id"] = id.to_string();
    description["status"] = "complete";
    description["sources"] = id_list(laps);
    description["time"] = finite_number(optimal.times.empty() ? 0.0 : optimal.times.back());
    description["unit"] = "s";
    description["track"] = view.track ? Json(view.track->to_string()) : Json(nullptr);
    description["sectors"] = sector_entries(optimal, id, piece_ids, view.source);
    description["synthetic"] = true;
    description["algorithm"] = "native_fastest_complete_sector";
    return description;
}

Json unavailable_description(const std::vector<Uuid>& laps) {
    Json description = Json::object();
    description["status"] = "unavailable";
    description["reason"] = unavailable_reason;
    description["sources"] = id_list(laps);
    return description;
}

}  // namespace

Uuid optimal_lap_identity(const std::vector<std::pair<Uuid, Uuid>>& sources) {
    // The digest input is compact JSON text such as [["outing","lap"],["outing","lap"]], without
    // spaces, and an empty list gives "[]". Order, quoting and separators all enter the digest, so
    // changing the format changes the ids of existing compositions.
    std::string text = "[";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        text += i == 0 ? "[\"" : ",[\"";
        text += sources[i].first.to_string() + "\",\"" + sources[i].second.to_string() + "\"]";
    }
    text += "]";
    return identity_digest(Uuid::nil(), "optimal_lap", text);
}

telemetry::LapSectorSpan optimal_source_sector(const telemetry::Lap& source, std::size_t index) {
    const auto span = source.sector(index);
    // A piece is expected to have the sector it was chosen for, so a missing one is an invariant
    // failure and not an error returned to the caller.
    if (!span) {
        telemetry::fail_invariant("native optimal source has complete sector");
    }
    return *span;
}

application::Outcome describe_optimal_lap(const SourceView& view, const std::vector<Uuid>& laps,
                                          const AnalysisLimits& limits,
                                          telemetry::ExecutionInstant deadline) {
    auto resolved = resolve_selected_laps(view, laps, limits);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    if (auto fits = check_size(*resolved, limits); !fits) {
        return std::unexpected(std::move(fits.error()));
    }
    if (auto sealed = check_sealed(view, *resolved); !sealed) {
        return std::unexpected(std::move(sealed.error()));
    }
    if (auto in_time = check_slice(deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    std::vector<telemetry::LapPtr> sources;
    sources.reserve(resolved->size());
    for (const telemetry::Lap* lap : *resolved) {
        sources.push_back(share_lap(view, lap));
    }
    const std::optional<telemetry::OptimalLap> optimal = telemetry::OptimalLap::from_laps(sources);
    // from_laps is not given the deadline, so the time is checked again here, and a result that
    // arrives late is dropped for the slice error.
    if (auto in_time = check_slice(deadline, slice_message); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    return optimal ? complete_description(view, *optimal, laps) : unavailable_description(laps);
}

}  // namespace kelvanor::analysis
