#pragma once

// The worker's "__prepare_track_change": up to four recorded sources the
// desktop program admitted have their laps re-detected against a new track
// (a track file, a definition, or none), and the laps, each source's optimal
// lap and the optimal lap across the enabled sources are written as a derived
// track archive at a path the desktop program owns. Nothing the worker holds
// changes; the reply carries the archive's receipt and what the desktop
// program checks it against (track, its identity, file revision, sources).

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

application::Outcome prepare_track_change(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
