#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// The `telemetry_batch` operation: one to sixteen read-only queries under one
// 10 s execution slice (less what earlier preparation requests spent) and
// 768 KiB of encoded results, answered together as {results, count, status,
// snapshot_semantics}. The first failure ends the batch; a query's failure
// carries its position as `query_index` in its details.
application::Outcome handle_telemetry_batch(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
