#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kelvanor::telemetry {

// A reader-writer lock that prefers writers: once a writer waits, new readers
// wait behind it, so a steady stream of readers cannot starve the live stream
// receiver. It also carries a sticky poison flag that a writer sets when it
// leaves by an exception while holding the lock (the state may be half-changed).
//
// The whole lock state is one atomic word: the active reader count, the
// write-held bit, and the counts of waiting writers and waiting readers.
// Waiting threads sleep on the word itself.
class StorageLock {
  public:
    StorageLock() = default;
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;

    void lock_read();
    // Takes a read hold only when it can be had at once: not write-held, nobody
    // waiting, and below the reader limit. Never waits.
    bool try_lock_read();
    void unlock_read();

    void lock_write();
    void unlock_write();

    bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }
    void poison() { poisoned_.store(true, std::memory_order_release); }

    // For benchmarks: the longest write hold since the last call, which then
    // starts a new measurement. Every hold keeps readers waiting that long.
    std::chrono::nanoseconds take_longest_write_hold();

  private:
    void note_write_taken();
    void note_write_released();

    std::atomic<std::uint64_t> word_{0};
    // Written only by the thread that holds the write lock.
    std::chrono::steady_clock::time_point write_taken_at_;
    std::atomic<std::int64_t> longest_write_hold_ns_{0};
    std::atomic<bool> poisoned_{false};
};

}  // namespace kelvanor::telemetry
