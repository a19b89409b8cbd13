#pragma once

#include <cstdint>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::analysis {

enum class GridInterpolation : std::uint8_t { linear, previous };

// The channels' values on the grid start + i × step (i < count): {mode
// "resampled", grid, interpolation, extrapolated, timestamps, columns}. A grid
// time outside the recorded span has no value. `previous` reads the row at or
// before the time alone; `linear` interpolates between the present samples
// around it and is refused for integer channels.
application::Outcome resampled_series_query(const telemetry::StorageHandle& source, double start,
                                            double step, std::uint64_t count,
                                            GridInterpolation interpolation,
                                            const std::vector<telemetry::ChannelName>& channels,
                                            const AnalysisLimits& limits,
                                            telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
