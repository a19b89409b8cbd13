#include "kelvanor-application/track_identities.hpp"

#include "kelvanor-application/identity_digest.hpp"

namespace kelvanor::application {

TrackIdentities track_identities_of_text(const Uuid& source, std::string_view text) {
    constexpr std::string_view kind = "track";
    const Uuid track = identity_digest(source, kind, text);
    return TrackIdentities{.track = track, .definition = identity_digest(track, kind, text)};
}

}  // namespace kelvanor::application
