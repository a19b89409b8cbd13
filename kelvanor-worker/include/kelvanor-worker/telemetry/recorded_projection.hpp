#pragma once

// `__recorded_raw` and `__recorded_export`: one bounded query over the raw
// page that the desktop program streamed for a recorded package it describes
// by its header.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// Checks the request against its header, then takes the held raw page out
// of the state (a request refused before that leaves it in place) and
// answers the query from it, wrapped in the recorded metadata reply.
// `export_request` is set only for `__recorded_export`, which alone serves
// the export kind.
application::Outcome project_recorded_raw(WorkerTelemetryState& state, Json arguments,
                                          ExecutionTime deadline, bool export_request);

}  // namespace kelvanor::worker
