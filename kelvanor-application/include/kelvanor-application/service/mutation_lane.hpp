#pragma once

// The lane that keeps the assistant's changes strictly one after another: a
// first-come, first-served line of command tasks, of which only the front one
// may prepare and commit. A task may give up its place while it waits (a
// cancellation, assistant access switched off) without disturbing the others.

#include <cstdint>
#include <deque>
#include <mutex>

#include "kelvanor-application/async/notifier.hpp"

namespace kelvanor::application {

class MutationLane {
  public:
    // Joins the end of the line; the ticket names the place.
    std::uint64_t enter();
    // True when the ticket is at the front of the line.
    bool granted(std::uint64_t ticket) const;
    // Leaves the line: gives up a waiting place or releases the granted lane.
    void leave(std::uint64_t ticket);
    // Notified whenever the line moves.
    Notifier& moved() { return moved_; }

  private:
    mutable std::mutex mutex_;
    std::deque<std::uint64_t> line_;
    std::uint64_t next_ticket_ = 0;
    Notifier moved_;
};

}  // namespace kelvanor::application
