#pragma once

// Which track a recorded source was analysed with, from what its metadata
// says: the identities its "track_provenance" names, or else those derived
// from the track definition recorded with it (the track's bound to the source,
// the definition's under the track's). And the source's math channel
// definitions added to a reply, only when there are any.

#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::worker {

struct TrackProvenance {
    std::optional<application::Uuid> track{};
    std::optional<application::Uuid> definition{};
};

// invalid_arguments with the UUID reader's message for an identity that is
// not UUID text; limit_exceeded when the definition's text passes 6 MiB.
std::expected<TrackProvenance, application::ApplicationError> resolve_track_provenance(
    const std::optional<application::Json>& metadata, const application::Uuid& source);

// Sets "math_channels" to the list (in place when the key is there); an
// empty list leaves the reply as it was.
void attach_math_channels(application::Json& reply, std::vector<application::Json> math_channels);

}  // namespace kelvanor::worker
