#pragma once

#include <cstdint>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::analysis {

// A page of consecutive recorded samples, unreduced: {mode "raw", offset,
// next_offset, original_count, returned_count, sparsified, timestamps,
// discontinuities, columns}. 1 to 32 channels, 1 to 4096 rows and at most
// 32768 values, checked before the source is read; an offset equal to the
// sample count gives an empty page.
application::Outcome raw_page_query(const telemetry::StorageHandle& source, std::uint64_t offset,
                                    std::uint64_t limit,
                                    const std::vector<telemetry::ChannelName>& channels,
                                    const AnalysisLimits& limits);

}  // namespace kelvanor::analysis
