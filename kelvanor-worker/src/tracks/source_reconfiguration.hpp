#pragma once

// The channel configuration change a track change may carry: one prepared source rebuilt with
// the user's new channel choices, written as a configured-source archive at a second path the
// desktop program owns, and put in the place of the source it was built from for the rest of the
// preparation.

#include <expected>
#include <string>
#include <vector>

#include "../prepared_sources.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "track_change_request.hpp"

namespace kelvanor::worker {

// The configuration result {source, before, after, receipt, sample_count}; `sources` then holds
// the reconfigured source. `track_output` is the derived track archive's path, which the edit's
// own archive must differ from.
std::expected<Json, application::ApplicationError> reconfigure_prepared_source(
    std::vector<PreparedSource>& sources, const track_change::SourceEdit& edit,
    const std::string& track_output, ExecutionTime deadline);

}  // namespace kelvanor::worker
