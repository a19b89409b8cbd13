/*
 * Keeps the highest revision reported for each state key under a mutex, so reports may arrive out
 * of order: 7 followed by 5 leaves 7.
 */
#include "kelvanor-application/service/publication_tracker.hpp"

#include <algorithm>

namespace kelvanor::application {

std::map<std::string, std::uint64_t> PublicationTracker::copy() const {
    std::lock_guard lock(mutex_);
    return revisions_;
}

void PublicationTracker::raise(const std::string& state_key, std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    auto [entry, inserted] = revisions_.try_emplace(state_key, revision);
    if (!inserted) {
        entry->second = std::max(entry->second, revision);
    }
}

}  // namespace kelvanor::application
