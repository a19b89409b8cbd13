#pragma once

// The identities that name the track an analysis context was computed with:
// the track as loaded with its source, and its definition under that track.

#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

struct TrackProvenance {
    std::optional<Uuid> track;
    std::optional<Uuid> definition;
};

// Neither identity for a null track; otherwise digests of the canonical text
// {"finish_point","points","sectors","name"} (a missing member written as
// null), as track_identities_of_text names them.
std::expected<TrackProvenance, ApplicationError> track_provenance_identities(const Uuid& source_id,
                                                                             const Json& track);

// {"track", "definition"}: each identity as text, or null.
Json to_json(const TrackProvenance& provenance);

}  // namespace kelvanor::application
