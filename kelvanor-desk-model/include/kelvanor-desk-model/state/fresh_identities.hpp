#pragma once
// Identities for the items a workspace restore builds anew: taken in order from one
// process-wide counter, so no two restores ever hand out the same one.

#include <cstdint>
#include <vector>

namespace kelvanor::desk {

std::vector<std::uint64_t> fresh_identities(std::size_t count);

}  // namespace kelvanor::desk
