#pragma once

// The two identities that name a track an analysis ran with, from the track's canonical text:
// the track as loaded with one source, and its definition, which is the same for every source
// (and the identity the tracks publication and the track library give the same track). The
// window's lap catalog, the service's context provenance and the analysis worker all derive them
// here, so a catalog the window publishes names the definition the worker finds for the track.

#include <string_view>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

struct TrackIdentities {
    Uuid track;
    Uuid definition;
};

// The track's identity is the digest of kind "track" over the text under `source`; the
// definition's is the digest of the same kind and text under the nil identity.
TrackIdentities track_identities_of_text(const Uuid& source, std::string_view text);

}  // namespace kelvanor::application
