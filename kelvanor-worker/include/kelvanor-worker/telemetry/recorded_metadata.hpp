#pragma once

// `__recorded_inspect`: a recorded package that the desktop program describes
// by its header alone, asked for its channel inspection or for a page of the
// lap catalog it publishes in the query's analysis context. No samples and
// no held source are read.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// Reads {header, query}; the header must be an original recording (no
// projection) whose page arithmetic gives exactly the query's boundary,
// revision and source; the answer is wrapped in the recorded metadata reply.
application::Outcome inspect_recorded_metadata(Json arguments);

// Whether the query of a recorded request is one of the two kinds answered
// from its header: "inspect" or "laps".
bool asks_recorded_metadata(const Json& arguments);

}  // namespace kelvanor::worker
