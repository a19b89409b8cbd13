#include "track_provenance.hpp"

#include <algorithm>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

constexpr std::string_view track_kind = "track";

// The same derivation as the analysis worker's identities: SHA-256 over the
// prefix, the kind's length (8 bytes little-endian), the kind and the text,
// cut to a version-8 UUID.
Uuid identity_digest(const Uuid& prefix, std::string_view kind, std::string_view text) {
    telemetry::Sha256 hasher;
    hasher.update(prefix.bytes);
    hasher.update(telemetry::little_endian::u64_bytes(kind.size()));
    hasher.update(kind);
    hasher.update(text);
    const telemetry::Sha256Digest digest = hasher.digest();
    Uuid id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x80);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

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
    for (const char* key : {"finish_point", "points", "sectors", "name"}) {
        canonical[key] = member_or_null(track, key);
    }
    auto text = encode_result_within_limit(canonical, source_context_limit);
    if (!text) {
        return std::unexpected(text.error());
    }
    return TrackProvenance{.track = identity_digest(source_id, track_kind, *text),
                           .definition = identity_digest(Uuid::nil(), track_kind, *text)};
}

Json to_json(const TrackProvenance& provenance) {
    Json value = Json::object();
    value["track"] = provenance.track ? Json(provenance.track->to_string()) : Json(nullptr);
    value["definition"] =
        provenance.definition ? Json(provenance.definition->to_string()) : Json(nullptr);
    return value;
}

}  // namespace kelvanor::application
