#pragma once

#include <utility>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::analysis {

// The optimal lap of one outing's selected laps, composed from the fastest
// complete sector of each sector index: {id, status "complete", sources,
// time, unit, track, sectors, synthetic, algorithm}; or, when no complete
// sector set exists, {status "unavailable", reason, sources}, which is an
// answer and not an error. Every selected lap must be sealed.
application::Outcome describe_optimal_lap(const SourceView& view, const std::vector<Uuid>& laps,
                                          const AnalysisLimits& limits,
                                          telemetry::ExecutionInstant deadline);

// The identity of an optimal lap from its (outing, lap) pairs in sector order.
Uuid optimal_lap_identity(const std::vector<std::pair<Uuid, Uuid>>& sources);

// Sector `index` of a lap an optimal lap takes it from; an optimal lap is only
// ever made of complete sectors, so a missing one stops the program.
telemetry::LapSectorSpan optimal_source_sector(const telemetry::Lap& source, std::size_t index);

}  // namespace kelvanor::analysis
