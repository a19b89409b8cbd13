#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// "telemetry_reference": laps of a target outing against one reference lap of
// the same snapshot or of another outing on the same track geometry, as lap
// channel pages (or their export package) or a lap and sector comparison.
application::Outcome handle_telemetry_reference(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
