#pragma once
// The published entries of a composed lap's sector sources: for each (outing, lap) pair, in
// order, {"index", "source_outing", "source_lap"}, the ids in lower-case hyphenated form.

#include <cstdint>
#include <utility>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {

using SectorSourcePair = std::pair<application::Uuid, application::Uuid>;  // outing, lap

// Appends one entry per pair to `out` (a JSON array), indices counted from `start`.
void sector_source_entries(std::vector<SectorSourcePair> pairs, std::uint64_t start,
                           application::Json& out);

}  // namespace kelvanor::desk
