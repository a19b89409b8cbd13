#pragma once

#include <cstdint>
#include <span>

#include "telemetry-lib/util/background_bytes.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {

// An incremental SHA-256 that hashes on a thread of its own while the caller
// goes on with the next bytes. The digest is the one a single pass over the
// same bytes gives. As with BackgroundBytes, handed-over bytes stay alive and
// unchanged until they are hashed (wait_for, wait or digest).
class ThreadedSha256 {
  public:
    ThreadedSha256()
        : hashing_([this](std::span<const std::uint8_t> bytes) { digest_.update(bytes); }) {}

    void update(std::span<const std::uint8_t> bytes) { hashing_.update(bytes); }
    void wait_for(std::uint64_t count) { hashing_.wait_for(count); }
    void wait() { hashing_.wait(); }
    std::uint64_t handed_over() const { return hashing_.handed_over(); }
    std::uint64_t hashed() const { return hashing_.consumed(); }
    // Digest of every byte handed over so far; waits for them first.
    Sha256Digest digest() {
        hashing_.wait();
        return digest_.digest();
    }

  private:
    Sha256 digest_;  // updated only by the side that holds the consuming lock
    BackgroundBytes hashing_;
};

}  // namespace kelvanor::telemetry
