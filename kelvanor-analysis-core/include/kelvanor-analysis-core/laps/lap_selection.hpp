#pragma once

// The checks every lap analysis makes before it measures a lap: the selected
// laps resolved by identity, the reference admitted only once sealed, and a
// reference from another outing only on the same track geometry.

#include <expected>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

using LapRefs = std::vector<const telemetry::Lap*>;

// 1 to `max_selected_laps` distinct identities, each a lap of the view; the
// laps in request order. Refusals name the limit or the first unknown lap.
std::expected<LapRefs, application::ApplicationError> resolve_selected_laps(
    const SourceView& view, const std::vector<Uuid>& ids, const AnalysisLimits& limits);

// A lap of the view whose samples can no longer change.
bool lap_is_sealed(const SourceView& view, const telemetry::Lap& lap);

// The reference lap, refused while it still holds mutable live samples.
std::expected<const telemetry::Lap*, application::ApplicationError> admit_reference_lap(
    const SourceView& view, const Uuid& reference, const AnalysisLimits& limits);

// Both outings carry track geometry with equal finish point, outline and
// sector start points (names are not compared).
std::expected<void, application::ApplicationError> compare_track_definitions(
    const SourceView& outing, const SourceView& reference);

// The number of whole samples of a lap: ceil(start) to floor(end).
std::uint64_t native_sample_count(const telemetry::Lap& lap);

// `limit_exceeded` with `message` once the execution clock is after the
// deadline: the lap measurements still run at the deadline instant itself.
std::expected<void, application::ApplicationError> check_slice(telemetry::ExecutionInstant deadline,
                                                               std::string_view message);
// The same, but the slice is used up once the clock reaches the deadline: the
// optimal lap's composition and its sample pages stop at the instant itself.
std::expected<void, application::ApplicationError> check_slice_before(
    telemetry::ExecutionInstant deadline, std::string_view message);

}  // namespace kelvanor::analysis
