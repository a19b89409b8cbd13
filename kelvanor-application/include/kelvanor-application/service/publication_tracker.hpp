#pragma once

// For each published state that an assistant change has altered, the lowest
// revision the publication must show before the next change may be prepared,
// so a change is never prepared against a picture that lacks an earlier one.
// Entries are only ever raised.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kelvanor::application {

class PublicationTracker {
  public:
    // A copy, so that waiting for the publication holds no lock.
    std::map<std::string, std::uint64_t> copy() const;
    // Sets the state's entry to the larger of the stored and the given revision.
    void raise(const std::string& state_key, std::uint64_t revision);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t> revisions_;
};

}  // namespace kelvanor::application
