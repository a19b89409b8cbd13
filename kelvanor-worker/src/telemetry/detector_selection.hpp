#pragma once

// The detector query that a read detector selection asks the engine for.

#include "kelvanor-analysis-core/events/detector_query.hpp"
#include "kelvanor-application/records/worker/detector_selection.hpp"

namespace kelvanor::worker {

analysis::DetectorQuery to_detector_query(
    application::records::worker::DetectorSelection selection);

}  // namespace kelvanor::worker
