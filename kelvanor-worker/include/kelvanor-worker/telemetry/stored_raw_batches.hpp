#pragma once

// Recorded answers computed ahead of a telemetry batch: `__store_recorded_raw`
// runs one recorded query over the raw page just streamed and keeps its reply
// under a batch index (0 to 15) for the batch's `__prepared_raw` entries. All
// stored work between two batches shares one 10-second execution budget and
// one 768 KiB budget of encoded replies.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// {index} once stored. A refusal of the index or of the time left changes
// nothing; a failed query charges nothing; a reply past a budget stays
// charged and is dropped, so every later store fails until the next batch.
application::Outcome store_recorded_raw(WorkerTelemetryState& state, Json arguments);

// The projection step of `__recorded_evaluate` for every kind but "laps" and
// "inspect": the raw projection under a fresh 7.5-second deadline.
application::Outcome evaluate_recorded_projection(WorkerTelemetryState& state, Json arguments);

}  // namespace kelvanor::worker
