#pragma once

#include <optional>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// What a lap sample page reads of its request.
struct LapSampleRequest {
    std::vector<Uuid> laps;
    std::optional<Uuid> reference;
    std::vector<application::records::lap_queries::ChannelSelection> channels;
    application::records::lap_queries::Axis axis = application::records::lap_queries::Axis::time;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
};

// One page of the recorded samples of each selected lap, at the lap's own
// sample positions: per lap its coordinates on the axis, times since the lap
// start, file indices, discontinuities and one column per channel. An export
// page allows the export row and value limits. A channel that cannot be
// calculated for a lap is an unavailable column with its reason, not an
// error. The reference lies in `reference_view` when given, else in `view`.
application::Outcome lap_sample_page(const SourceView& view, const SourceView* reference_view,
                                     const LapSampleRequest& request, bool export_page,
                                     const AnalysisLimits& limits,
                                     telemetry::ExecutionInstant deadline);

// The JSON form of a channel selection: {"predefined": name} or {system, name}.
application::Json channel_selection_json(
    const application::records::lap_queries::ChannelSelection& selection);

}  // namespace kelvanor::analysis
