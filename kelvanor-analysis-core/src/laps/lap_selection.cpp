/*
 * Resolves lap identities to laps of a source view and decides which laps may serve as a
 * reference. Results are pointers into the view, so the view must outlive them. Reference
 * admission builds on the normal selection and adds the sealed check. Comparing the tracks of two
 * outings is a separate step that the caller has to run, and the slice checks let long
 * calculations stop between steps.
 */
#include "kelvanor-analysis-core/laps/lap_selection.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError invalid(std::string message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// Takes the list by value because it sorts it; the caller's order must survive, since results are
// returned in that order.
bool distinct(std::vector<Uuid> ids) {
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// The outing's geometry: its first recorded lap's track, else its open lap's.
telemetry::TrackHandle outing_track(const SourceView& view) {
    if (view.lap_count() == 0) {
        return nullptr;
    }
    return view.lap(0).track();
}

bool same_point(const telemetry::Point& a, const telemetry::Point& b) {
    return a.lat == b.lat && a.lon == b.lon;
}

// Coordinates are compared exactly, without tolerance, so a tiny difference already makes two
// tracks different. The sizes are compared first so that the loops can index both tracks.
bool same_geometry(const telemetry::Track& a, const telemetry::Track& b) {
    if (!same_point(a.finish_point(), b.finish_point()) || a.points().size() != b.points().size() ||
        a.sectors().size() != b.sectors().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.points().size(); ++i) {
        if (!same_point(a.points()[i], b.points()[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.sectors().size(); ++i) {
        if (!same_point(a.sectors()[i].start_point, b.sectors()[i].start_point)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<LapRefs, ApplicationError> resolve_selected_laps(const SourceView& view,
                                                               const std::vector<Uuid>& ids,
                                                               const AnalysisLimits& limits) {
    // The size is tested before distinct, so an oversized list is refused without being copied and
    // sorted.
    if (ids.empty() || ids.size() > limits.max_selected_laps || !distinct(ids)) {
        return std::unexpected(invalid("Select 1–" + std::to_string(limits.max_selected_laps) +
                                       " distinct laps from this source snapshot."));
    }
    std::vector<std::pair<Uuid, const telemetry::Lap*>> known;
    known.reserve(view.lap_count());
    for (std::size_t i = 0; i < view.lap_count(); ++i) {
        known.emplace_back(lap_identity(view, view.lap(i)), &view.lap(i));
    }
    // Sorting once lets each id be found by binary search. The comparison here and the one in
    // lower_bound must use the same order.
    std::sort(known.begin(), known.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    LapRefs laps;
    laps.reserve(ids.size());
    for (const Uuid& id : ids) {
        const auto found = std::lower_bound(
            known.begin(), known.end(), id,
            [](const auto& entry, const Uuid& wanted) { return entry.first < wanted; });
        // The search returns the first entry not below the id, which may belong to another lap, so
        // equality has to be checked.
        if (found == known.end() || found->first != id) {
            return std::unexpected(
                invalid("Lap ObjectId(" + id.to_string() + ") is not in this source snapshot."));
        }
        laps.push_back(found->second);
    }
    return laps;
}

// A view without a boundary has no mutable samples, so all its laps are sealed. Otherwise the end,
// rounded up, must lie strictly below the boundary: with boundary 100, an end of 98.4 gives 99 and
// is sealed, while 99.2 gives 100 and is not. An end that is not finite is never sealed.
bool lap_is_sealed(const SourceView& view, const telemetry::Lap& lap) {
    if (!view.mutable_boundary) {
        return true;
    }
    return std::isfinite(lap.end) &&
           std::ceil(lap.end) < static_cast<double>(*view.mutable_boundary);
}

std::expected<const telemetry::Lap*, ApplicationError> admit_reference_lap(
    const SourceView& view, const Uuid& reference, const AnalysisLimits& limits) {
    auto resolved = resolve_selected_laps(view, {reference}, limits);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    // A successful selection holds one lap per id, so front exists here.
    const telemetry::Lap* lap = resolved->front();
    if (!lap_is_sealed(view, *lap)) {
        return std::unexpected(
            invalid("This reference still contains mutable live samples. Select a sealed lap or "
                    "wait for a newer snapshot."));
    }
    return lap;
}

// Geometry is required on both sides, so an outing without a track fails even when it is compared
// with itself.
std::expected<void, ApplicationError> compare_track_definitions(const SourceView& outing,
                                                                const SourceView& reference) {
    const telemetry::TrackHandle a = outing_track(outing);
    const telemetry::TrackHandle b = outing_track(reference);
    if (!a || !b) {
        return std::unexpected(
            invalid("Both outings need track geometry for a cross-outing reference. Load the same "
                    "track and sector definition for each outing."));
    }
    if (!same_geometry(*a, *b)) {
        return std::unexpected(
            invalid("The outings use different track geometry or sector boundaries. Load the "
                    "same track definition before comparing them."));
    }
    return {};
}

std::uint64_t native_sample_count(const telemetry::Lap& lap) {
    return lap.all_sample_positions().size();
}

// A tick equal to the deadline still passes here, but fails in check_slice_before: at deadline
// 500, tick 500 is accepted by this one and refused by the other.
std::expected<void, ApplicationError> check_slice(telemetry::ExecutionInstant deadline,
                                                  std::string_view message) {
    if (telemetry::execution_clock_tick(std::chrono::steady_clock::now()) > deadline) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded, message));
    }
    return {};
}

std::expected<void, ApplicationError> check_slice_before(telemetry::ExecutionInstant deadline,
                                                         std::string_view message) {
    if (telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline) {
        return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded, message));
    }
    return {};
}

}  // namespace kelvanor::analysis
