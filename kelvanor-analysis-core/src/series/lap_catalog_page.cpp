/*
 * Builds one page of a source's laps as JSON and derives the identity key of a lap. The key is
 * made from the source, the track, the id of the lap's first sample and the lap's start time;
 * lap_identity and the page entries must pass the same parts, or a lap looked up one way would not
 * match the other. A page is all or nothing: bad paging arguments or a passed deadline give an
 * error and no laps.
 */
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"

#include <cmath>
#include <limits>

#include "kelvanor-analysis-core/identity_digest.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The lap's start index rounded down; a negative or NaN index counts as 0.
std::uint64_t first_whole_sample(double start) {
    // Negated because start > 0.0 is false for NaN, which would otherwise reach the integer
    // conversion.
    if (!(start > 0.0)) {
        return 0;
    }
    // As a double the literal rounds to 2^64, the first value that no longer fits; converting it
    // would be undefined behaviour.
    if (start >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(std::floor(start));
}

std::optional<std::uint64_t> first_sample_id(const SourceView& view, const telemetry::Lap& lap) {
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(view.telemetry);
    const std::uint64_t index = first_whole_sample(lap.start);
    // A lap that starts past the last sample has no first sample id; the capped index from
    // first_whole_sample normally ends here too.
    if (index >= file.sample_count()) {
        return std::nullopt;
    }
    return file.sample_id_at(index);
}

Json lap_catalog_entry(const SourceView& view, std::size_t index, const telemetry::Lap& lap,
                       bool sectors) {
    const auto sample_id = first_sample_id(view, lap);
    Json entry = telemetry::to_json(
        telemetry::lap_summary(lap, sample_id, lap_is_sealed(view, lap), sectors));
    stamp_lap_identity(
        lap_identity_key(view.source, view.track, sample_id, telemetry::lap_start_time(lap)), index,
        entry);
    return entry;
}

}  // namespace

Uuid lap_identity(const SourceView& view, const telemetry::Lap& lap) {
    return lap_identity_key(view.source, view.track, first_sample_id(view, lap),
                            telemetry::lap_start_time(lap));
}

application::Outcome lap_catalog_page(const SourceView& view, std::uint64_t offset,
                                      std::uint64_t limit, bool sectors,
                                      const AnalysisLimits& limits,
                                      telemetry::ExecutionInstant deadline) {
    if (limit < 1 || limit > limits.max_laps_per_page) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Use 1–" + std::to_string(limits.max_laps_per_page) + " laps per page."));
    }
    const std::uint64_t total = view.lap_count();
    // An offset equal to the total passes and gives an empty page.
    if (offset > total) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Lap page offset is outside this snapshot."));
    }
    Json laps = Json::array();
    std::uint64_t index = offset;
    // Comparing the difference avoids the sum offset + limit, which could overflow.
    for (; index < total && index - offset < limit; ++index) {
        if (telemetry::execution_clock_tick(std::chrono::steady_clock::now()) > deadline) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::limit_exceeded, "Lap analysis exceeded its execution slice."));
        }
        laps.push_back(lap_catalog_entry(view, index, view.lap(index), sectors));
    }
    Json page = Json::object();
    page["laps"] = std::move(laps);
    page["total"] = total;
    // With 25 laps and a limit of 10, offset 10 gives a next offset of 20, and offset 20 gives
    // five laps and null.
    page["next_offset"] = index < total ? Json(index) : Json(nullptr);
    return page;
}

}  // namespace kelvanor::analysis
