#include "kelvanor-analysis-core/identity_digest.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {

Uuid identity_digest(const Uuid& prefix, std::string_view label,
                     std::span<const std::uint8_t> payload) {
    telemetry::Sha256 hasher;
    hasher.update(prefix.bytes);
    hasher.update(telemetry::little_endian::u64_bytes(label.size()));
    hasher.update(label);
    hasher.update(payload);
    const telemetry::Sha256Digest digest = hasher.digest();
    Uuid id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x80);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

Uuid identity_digest(const Uuid& prefix, std::string_view label, std::string_view payload) {
    return identity_digest(
        prefix, label,
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

Uuid lap_identity_key(const Uuid& source, const std::optional<Uuid>& track,
                      std::optional<std::uint64_t> first_sample_id, double start_time) {
    std::string text = "[";
    text += track ? "\"" + track->to_string() + "\"" : "null";
    text += ",";
    text += first_sample_id ? std::to_string(*first_sample_id) : "null";
    text += ",";
    text += std::to_string(std::bit_cast<std::uint64_t>(start_time));
    text += "]";
    return identity_digest(source, "lap", text);
}

Uuid sector_identity(const Uuid& lap, std::uint64_t position) {
    return identity_digest(lap, "sector", telemetry::little_endian::u64_bytes(position));
}

}  // namespace kelvanor::analysis
