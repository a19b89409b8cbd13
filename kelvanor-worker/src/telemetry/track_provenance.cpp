/*
 * Finds the track identities of a recorded source from its metadata. Identities stated under
 * "track_provenance" win; otherwise they are derived from a fixed-order text of the recorded
 * track, and metadata with neither gives empty identities.
 */
#include "track_provenance.hpp"

#include <array>

#include "kelvanor-application/track_identities.hpp"
#include "uuid_arguments.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;

// 6 × 1,048,576 bytes; a text of exactly this size still passes.
constexpr std::size_t definition_text_limit = 6'291'456;
constexpr std::array<std::string_view, 4> definition_keys = {"finish_point", "points", "sectors",
                                                             "name"};

// The pointer refers into the object and lasts no longer than it. A key holding null gives a
// pointer to that null, while a missing key gives nullptr.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::expected<std::optional<Uuid>, ApplicationError> identity_at(const Json& provenance,
                                                                 std::string_view key) {
    const Json* value = member(provenance, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read_optional_uuid(*value);
}

// The definition's four keys in their order, null where one is missing.
std::expected<std::string, ApplicationError> canonical_definition_text(const Json& track) {
    Json canonical = Json::object();
    // The identities are derived from this text, so changing the keys changes them. A missing key
    // and an explicit null give the same text, and other keys of the track have no influence.
    for (const std::string_view key : definition_keys) {
        const Json* value = member(track, key);
        canonical[std::string(key)] = value ? *value : Json(nullptr);
    }
    std::string text;
    // Dumping throws when a string is not valid UTF-8.
    try {
        text = canonical.dump();
    } catch (const std::exception& error) {
        return std::unexpected(ApplicationError::make(ErrorCode::internal, error.what()));
    }
    if (text.size() > definition_text_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Result exceeds the response limit; paginate or narrow the request."));
    }
    return text;
}

}  // namespace

std::expected<TrackProvenance, ApplicationError> resolve_track_provenance(
    const std::optional<Json>& metadata, const Uuid& source) {
    if (!metadata) {
        return TrackProvenance{};
    }
    // Presence alone decides: an empty object or a null here yields empty identities, and the
    // recorded track is not consulted.
    if (const Json* provenance = member(*metadata, "track_provenance")) {
        auto track = identity_at(*provenance, "track");
        if (!track) {
            return std::unexpected(std::move(track.error()));
        }
        auto definition = identity_at(*provenance, "definition");
        if (!definition) {
            return std::unexpected(std::move(definition.error()));
        }
        return TrackProvenance{.track = *track, .definition = *definition};
    }
    const Json* track = member(*metadata, "track");
    if (track == nullptr || track->is_null()) {
        return TrackProvenance{};
    }
    // The size limit applies before any identity is derived, so an oversized definition fails the
    // whole call.
    auto text = canonical_definition_text(*track);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    const auto identities = application::track_identities_of_text(source, *text);
    return TrackProvenance{.track = identities.track, .definition = identities.definition};
}

void attach_math_channels(Json& reply, std::vector<Json> math_channels) {
    if (math_channels.empty()) {
        return;
    }
    reply["math_channels"] = Json(std::move(math_channels));
}

}  // namespace kelvanor::worker
