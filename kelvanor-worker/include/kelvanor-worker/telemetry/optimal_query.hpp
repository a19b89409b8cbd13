#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// "telemetry_optimal": the optimal lap of up to 32 laps from up to four
// admitted outings on one track, each outing named by its prepared boundary;
// the laps of every outing are prepared in the outing's context first. One
// 10-second slice covers the whole query.
application::Outcome handle_telemetry_optimal(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
