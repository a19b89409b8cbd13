#pragma once

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/input_message.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// The `__input` operation: admits a source (`begin`), takes the fragments of
// its records (`fragment`) or keeps only the listed sources (`retain`). Every
// success is answered with an acknowledgement {source, through,
// native_revision}: the last record accepted for the source.
//
// At most four sources are held; a fifth evicts the one whose id sorts first.
// Records are kept under a 384 MiB estimate; a fragment that would pass it is
// refused with limit_exceeded. A failed fragment drops its source, which the
// desktop program must then begin again.
application::Outcome handle_telemetry_input(WorkerTelemetryState& state, Json arguments);

// One `fragment` message, already decoded.
application::Outcome handle_telemetry_fragment(
    WorkerTelemetryState& state, const application::records::worker::FragmentInput& fragment);

// The retained estimate of every admitted source, in bytes (saturating).
std::uint64_t estimate_retained_bytes(const WorkerTelemetryState& state);

}  // namespace kelvanor::worker
