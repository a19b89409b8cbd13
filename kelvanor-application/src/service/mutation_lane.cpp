/*
 * Hands out increasing tickets and grants the lane to whichever ticket stands at the front of a
 * mutex-guarded line, so that holders take turns in order of entry.
 */
#include "kelvanor-application/service/mutation_lane.hpp"

#include <algorithm>

namespace kelvanor::application {

std::uint64_t MutationLane::enter() {
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    line_.push_back(ticket);
    return ticket;
}

bool MutationLane::granted(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return !line_.empty() && line_.front() == ticket;
}

void MutationLane::leave(std::uint64_t ticket) {
    {
        std::lock_guard lock(mutex_);
        // Searched for rather than popped, because a waiter that gives up may stand behind the
        // front.
        const auto place = std::find(line_.begin(), line_.end(), ticket);
        if (place == line_.end()) {
            return;
        }
        line_.erase(place);
    }
    moved_.notify_all();
}

}  // namespace kelvanor::application
