#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// "telemetry_detector": one event detector replayed over a held outing with
// one reference lap of the same snapshot or of another outing on the same
// track geometry, answered as one page of the events it detects. Reads and
// computes only.
application::Outcome handle_telemetry_detector(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
