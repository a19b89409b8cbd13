#pragma once

// The identities that name the track an analysis context was computed with:
// one tied to the source, one of the track definition alone.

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
// null), with the source id and with the nil id as prefix.
std::expected<TrackProvenance, ApplicationError> track_provenance_identities(const Uuid& source_id,
                                                                             const Json& track);

// {"track", "definition"}: each identity as text, or null.
Json to_json(const TrackProvenance& provenance);

}  // namespace kelvanor::application
