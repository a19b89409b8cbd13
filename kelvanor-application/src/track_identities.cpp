/*
 * Digests one text twice: bound to the source, and bound to the nil id, so equal texts share a
 * definition across sources.
 */
#include "kelvanor-application/track_identities.hpp"

#include "kelvanor-application/identity_digest.hpp"

namespace kelvanor::application {

TrackIdentities track_identities_of_text(const Uuid& source, std::string_view text) {
    constexpr std::string_view kind = "track";
    return TrackIdentities{.track = identity_digest(source, kind, text),
                           .definition = identity_digest(Uuid::nil(), kind, text)};
}

}  // namespace kelvanor::application
