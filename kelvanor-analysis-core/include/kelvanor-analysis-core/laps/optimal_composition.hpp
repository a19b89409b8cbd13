#pragma once

#include <optional>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::analysis {

// One selected outing and the laps chosen from it, in request order.
struct OptimalOutingChoice {
    const SourceView* view = nullptr;
    std::vector<Uuid> laps;
};

struct OptimalSourceIdentity {
    Uuid outing;
    Uuid lap;
    std::optional<Uuid> track;
};

// The optimal lap of laps of up to four outings on one track geometry, with
// the captured source laps and their identities at the same positions.
struct OptimalComposition {
    telemetry::OptimalLap lap;
    std::vector<telemetry::LapPtr> sources;
    std::vector<OptimalSourceIdentity> identities;
};

// Checks every outing's geometry against the first, resolves the laps, admits
// only sealed laps within the source-row limit, and composes the fastest
// complete sector of each index (the earlier source wins a tie). Nothing when
// no coherent complete sector set exists.
std::expected<std::optional<OptimalComposition>, application::ApplicationError> compose_optimal_lap(
    const std::vector<OptimalOutingChoice>& choices, const AnalysisLimits& limits,
    telemetry::ExecutionInstant deadline);

// The composition's identity and its sector list: index, id, source lap,
// outing and track, source sector, time and the file indices of each sector.
Uuid composed_optimal_identity(const OptimalComposition& composition);
application::Json composed_optimal_sectors(const OptimalComposition& composition,
                                           const Uuid& identity);

}  // namespace kelvanor::analysis
