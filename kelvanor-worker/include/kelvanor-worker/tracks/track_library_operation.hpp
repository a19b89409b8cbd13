#pragma once

// The worker's "track_library": {root, operation, arguments} with the
// operation "list" (one page of the library's catalog under a catalog
// revision later pages repeat) or "inspect_file" (one track file's SHA-256
// revision and summary). Nothing in the library is ever changed.

#include <cstdint>
#include <expected>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::worker {

struct InspectedTrack {
    std::string canonical_path;
    std::string revision;  // SHA-256 of the bytes read, lower-case hex
    std::uint64_t bytes = 0;
    telemetry::Track track;
};

// Reads one .ktrck file of at most 512 KiB; refuses one whose revision is not
// `expected_revision` (compared ignoring ASCII case).
std::expected<InspectedTrack, application::ApplicationError> inspect_track_file(
    application::Json arguments, ExecutionTime deadline);

application::Outcome handle_track_library_operation(application::Json arguments);

}  // namespace kelvanor::worker
