#pragma once

// An event detector of a workspace page, replayed on its own over one outing:
// its callbacks run in an isolated script session from the outing's first
// confirmed sample, and one page of the events it emits comes back with the
// detector's provenance, its input bindings and its limits. The outing's own
// events are left as they were.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/telemetry_files/event_filter.hpp"

namespace kelvanor::analysis {

struct DetectorQuery {
    Uuid page{};
    Uuid detector{};
    std::uint64_t configuration_revision = 0;
    Uuid workspace_snapshot{};
    bool enabled = false;
    telemetry::scripting::ScriptedMathChannel script{};
    // The SHA-256 of the script's own source text, as lower-case hexadecimal.
    std::string script_revision{};
    std::optional<Uuid> reference{};
    double start = 0.0;
    double end = 0.0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<telemetry::EventFilter> filters{};
};

// The page of detected events, or a refusal: the request's limits, filter
// bounds and provenance first, then the script's declaration and inputs,
// then the reference lap. A script that fails while it replays is no
// refusal: the result says "failed" with the script's error.
application::Outcome query_detector_events(const DetectorQuery& query, const SourceView& target,
                                           const std::optional<ReferenceLapRequest>& reference,
                                           const AnalysisLimits& limits,
                                           telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
