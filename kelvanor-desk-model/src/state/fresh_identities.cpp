/*
 * Hands out numbers from one counter shared by the whole process; it starts at 0 in each run.
 */
#include "kelvanor-desk-model/state/fresh_identities.hpp"

#include <atomic>

namespace kelvanor::desk {

std::vector<std::uint64_t> fresh_identities(std::size_t count) {
    static std::atomic<std::uint64_t> next{0};
    std::vector<std::uint64_t> identities;
    identities.reserve(count);
    // Concurrent calls may interleave, so a call's numbers are unique and rising but not
    // necessarily consecutive.
    for (std::size_t i = 0; i < count; ++i)
        identities.push_back(next.fetch_add(1, std::memory_order_relaxed));
    return identities;
}

}  // namespace kelvanor::desk
