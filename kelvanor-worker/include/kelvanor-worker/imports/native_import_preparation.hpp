#pragma once

// The worker's "__prepare_native_import": one local telemetry file, still at
// the revision the user inspected, configured with the user's channel
// choices, timed against the chosen track (or its own finish line) and
// written with its laps, its optimal lap and the optimal lap across it and up
// to three sources already loaded into a native import archive at a path the
// desktop program owns. The reply is the file's import description with the
// archive's size and SHA-256, which the desktop program checks before it
// loads the archive. One 10 s slice covers the call.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

application::Outcome prepare_worker_native_import(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
