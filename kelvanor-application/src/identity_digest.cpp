/*
 * Derives a repeatable Uuid from a prefix, a label and a payload by hashing them and keeping the
 * leading digest bytes.
 */
#include "kelvanor-application/identity_digest.hpp"

#include <algorithm>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {

Uuid identity_digest(const Uuid& prefix, std::string_view label,
                     std::span<const std::uint8_t> payload) {
    telemetry::Sha256 hasher;
    hasher.update(prefix.bytes);
    // The length marks where the label ends. Without it, label "ab" with payload "c" would hash
    // like "a" with "bc".
    hasher.update(telemetry::little_endian::u64_bytes(label.size()));
    hasher.update(label);
    hasher.update(payload);
    const telemetry::Sha256Digest digest = hasher.digest();
    Uuid id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    // Only the upper four bits are replaced: 0x5c becomes 0x8c.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x80);  // version 8
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return id;
}

Uuid identity_digest(const Uuid& prefix, std::string_view label, std::string_view payload) {
    return identity_digest(
        prefix, label,
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

}  // namespace kelvanor::application
