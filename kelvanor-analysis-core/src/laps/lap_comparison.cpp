/*
 * Compares selected laps with one reference lap and builds a JSON reply of times and deltas, per
 * lap and per sector. The reference is looked up first, in its own view when one is given and
 * otherwise in the view of the laps, and it must be sealed; the compared laps need not be. Sectors
 * are paired by index alone. Times that are missing or not finite become null, so a gap in one
 * sector leaves the rest of the reply usable.
 */
#include "kelvanor-analysis-core/laps/lap_comparison.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

constexpr std::string_view slice_message =
    "Lap analysis exceeded its execution slice. Select fewer laps or channels.";

Json number(std::optional<double> value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// A lap without a track counts as zero sectors, so it still gets an entry with its lap time.
std::size_t sector_count(const telemetry::Lap& lap) {
    const telemetry::TrackHandle track = lap.track();
    return track ? track->sectors().size() : 0;
}

struct SectorTime {
    std::optional<double> time;
    bool complete = false;
};

// A sector without a span yields no time and complete = false, which makes delta return nothing
// for it. A sector that is not complete can still show a time.
SectorTime sector_time(const telemetry::Lap& lap, std::size_t index) {
    const auto span = lap.sector(index);
    if (!span) {
        return {};
    }
    return {telemetry::sector_duration(*span), span->status == telemetry::SectorStatus::Complete};
}

// Both sides must be complete, because the time of a partly driven sector would look like a gain.
// With 31.2 against 30.9 the result is about 0.3, and positive means slower.
std::optional<double> delta(const SectorTime& lap, const SectorTime& reference) {
    if (!lap.complete || !reference.complete || !lap.time || !reference.time) {
        return std::nullopt;
    }
    return *lap.time - *reference.time;
}

Json sector_entry(const telemetry::Lap& lap, const Uuid& lap_id, const telemetry::Lap& reference,
                  const Uuid& reference_id, std::size_t index) {
    const SectorTime own = sector_time(lap, index);
    const SectorTime theirs = sector_time(reference, index);
    Json entry = Json::object();
    entry["index"] = index;
    entry["sector"] = sector_identity(lap_id, index).to_string();
    entry["reference_sector"] = sector_identity(reference_id, index).to_string();
    entry["time"] = number(own.time);
    entry["reference_time"] = number(theirs.time);
    entry["complete"] = own.complete;
    entry["reference_complete"] = theirs.complete;
    entry["delta"] = number(delta(own, theirs));
    return entry;
}

Json lap_entry(const telemetry::Lap& lap, const Uuid& lap_id, const telemetry::Lap& reference,
               const Uuid& reference_id) {
    const bool complete = lap.kind.is_regular();
    const bool reference_complete = reference.kind.is_regular();
    Json entry = Json::object();
    entry["lap"] = lap_id.to_string();
    entry["time"] = number(lap.duration());
    entry["complete"] = complete;
    // Only two regular laps are subtracted; otherwise the times stay visible but the delta is
    // null.
    entry["delta"] = complete && reference_complete ? number(lap.duration() - reference.duration())
                                                    : Json(nullptr);
    Json sectors = Json::array();
    // The larger count is used so that no sector of either lap is dropped: three sectors against
    // two give three entries, and a side without a span for the third has null there.
    const std::size_t count = std::max(sector_count(lap), sector_count(reference));
    for (std::size_t i = 0; i < count; ++i) {
        sectors.push_back(sector_entry(lap, lap_id, reference, reference_id, i));
    }
    entry["sectors"] = std::move(sectors);
    return entry;
}

}  // namespace

application::Outcome compare_with_reference(const SourceView& view,
                                            const SourceView* reference_view,
                                            const std::vector<Uuid>& laps, const Uuid& reference,
                                            const AnalysisLimits& limits,
                                            telemetry::ExecutionInstant deadline) {
    auto reference_lap =
        admit_reference_lap(reference_view ? *reference_view : view, reference, limits);
    if (!reference_lap) {
        return std::unexpected(std::move(reference_lap.error()));
    }
    auto resolved = resolve_selected_laps(view, laps, limits);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    Json entries = Json::array();
    for (std::size_t i = 0; i < laps.size(); ++i) {
        // Checked before each lap, so a late comparison ends with an error and no partial reply.
        if (auto in_time = check_slice(deadline, slice_message); !in_time) {
            return std::unexpected(std::move(in_time.error()));
        }
        // The resolved laps keep the order of the requested ids, so index i names the same lap in
        // both lists.
        entries.push_back(lap_entry(*(*resolved)[i], laps[i], **reference_lap, reference));
    }
    Json result = Json::object();
    result["reference"] = reference.to_string();
    result["reference_time"] = number((*reference_lap)->duration());
    result["reference_complete"] = (*reference_lap)->kind.is_regular();
    result["unit"] = "s";
    result["delta_sign"] = "positive_is_slower";
    result["laps"] = std::move(entries);
    return result;
}

}  // namespace kelvanor::analysis
