/*
 * Derives the identities of a track from a reduced copy of its JSON and writes them back as JSON.
 * The reduced text must fit the source context limit, otherwise the error goes to the caller.
 */
#include "track_provenance.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"
#include "kelvanor-application/track_identities.hpp"

namespace kelvanor::application {
namespace {

// Also yields null when the value is no object, so a track that is, say, a plain string is
// digested as four nulls.
Json member_or_null(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json(nullptr);
}

}  // namespace

std::expected<TrackProvenance, ApplicationError> track_provenance_identities(const Uuid& source_id,
                                                                             const Json& track) {
    if (track.is_null()) {
        return TrackProvenance{};
    }
    Json canonical = Json::object();
    // Only these four members count: changing another member of the track leaves both identities
    // as they were.
    for (const char* key : {"finish_point", "points", "sectors", "name"}) {
        canonical[key] = member_or_null(track, key);
    }
    auto text = encode_result_within_limit(canonical, source_context_limit);
    if (!text) {
        return std::unexpected(text.error());
    }
    const TrackIdentities identities = track_identities_of_text(source_id, *text);
    return TrackProvenance{.track = identities.track, .definition = identities.definition};
}

Json to_json(const TrackProvenance& provenance) {
    Json value = Json::object();
    value["track"] = provenance.track ? Json(provenance.track->to_string()) : Json(nullptr);
    value["definition"] =
        provenance.definition ? Json(provenance.definition->to_string()) : Json(nullptr);
    return value;
}

}  // namespace kelvanor::application
