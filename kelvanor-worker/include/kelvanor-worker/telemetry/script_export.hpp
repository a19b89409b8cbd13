#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// "telemetry_script_export": a math or event script run over one lap of a
// held outing, with an optional reference lap, and what it produces saved as
// an export package with its provenance. The reply describes the package.
application::Outcome export_telemetry_script(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
