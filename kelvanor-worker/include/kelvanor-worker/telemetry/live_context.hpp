#pragma once

// `__prepare_live_context`: chosen laps of a live source frozen, with the
// source's samples, into a native import archive at a path the desktop
// program owns.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// Runs the prepared boundary as a query, checks that the live source still
// has the captured confirmed prefix, finds each requested lap among the
// source's laps and its open lap by the identity the desktop program saw
// (a difference is a `conflict`), and writes the archive, which must not
// exist yet. The reply restates the boundary and carries the archive's
// receipt (bytes, sha256, laps, confirmed_prefix). One 10 s slice covers it.
application::Outcome prepare_worker_live_context(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
