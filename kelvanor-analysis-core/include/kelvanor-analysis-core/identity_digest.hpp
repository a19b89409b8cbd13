#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::analysis {

using application::Uuid;

// A version-8 UUID from the first 16 bytes of the SHA-256 of the prefix, the
// label's length (8 bytes little-endian), the label and the payload. Equal
// inputs give equal identities; it cannot fail.
Uuid identity_digest(const Uuid& prefix, std::string_view label,
                     std::span<const std::uint8_t> payload);
Uuid identity_digest(const Uuid& prefix, std::string_view label, std::string_view payload);

// A lap's identity within its source: the digest of kind "lap" over
// [track identity or null, first sample id or null, start time's bit pattern].
Uuid lap_identity_key(const Uuid& source, const std::optional<Uuid>& track,
                      std::optional<std::uint64_t> first_sample_id, double start_time);

// The identity of sector `position` of a lap.
Uuid sector_identity(const Uuid& lap, std::uint64_t position);

}  // namespace kelvanor::analysis
