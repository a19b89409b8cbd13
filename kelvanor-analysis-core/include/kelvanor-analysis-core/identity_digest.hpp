#pragma once

#include <cstdint>
#include <optional>

#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::analysis {

using application::identity_digest;
using application::Json;
using application::Uuid;

// A lap's identity within its source: the digest of kind "lap" over
// [track identity or null, first sample id or null, start time's bit pattern].
Uuid lap_identity_key(const Uuid& source, const std::optional<Uuid>& track,
                      std::optional<std::uint64_t> first_sample_id, double start_time);

// The identity of sector `position` of a lap.
Uuid sector_identity(const Uuid& lap, std::uint64_t position);

// Gives a lap record its `id` and `index` (replacing any there) and each
// non-null element of its `sectors` array, when it has one, the identity of
// its position; null elements keep their place in the count.
void stamp_lap_identity(const Uuid& lap, std::uint64_t index, Json& record);

}  // namespace kelvanor::analysis
