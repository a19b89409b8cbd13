#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// "__plan_recorded_previews": the recorded channels that one to sixteen
// script or detector previews will read, from their scripts' declarations
// and the recorded package's channel catalog alone, as a sorted array of
// {system, name}. Reads no samples and keeps nothing, but charges its own
// running time to the next query's execution slice.
application::Outcome plan_recorded_previews(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
