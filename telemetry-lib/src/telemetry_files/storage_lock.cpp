/*
 * Implements a reader-writer lock in one 64-bit atomic word that holds the reader count, the write
 * bit and the counts of waiting writers and readers. A thread that cannot enter adds itself to a
 * waiting count, sleeps on the word, and leaves the line in the same atomic step that takes the
 * lock. Waiting readers hold back while a writer waits, and a new reader does not pass anyone in
 * line until it has joined the line itself. Acquire on entry and release on exit carry state
 * changes from one holder to the next.
 */
#include "telemetry-lib/telemetry_files/storage_lock.hpp"

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {
namespace {

// Layout of the lock word.
constexpr std::uint64_t reader_mask = (std::uint64_t{1} << 30) - 1;
// The low 30 bits count readers. Stopping at 1073741822, one below the mask, keeps the count from
// carrying into the write bit.
constexpr std::uint64_t max_readers = reader_mask - 1;
constexpr std::uint64_t write_locked = std::uint64_t{1} << 30;
// Waiting writers use bits 32 to 47 and waiting readers bits 48 to 63, so each field can count up
// to 65535 threads.
constexpr std::uint64_t one_waiting_writer = std::uint64_t{1} << 32;
constexpr std::uint64_t one_waiting_reader = std::uint64_t{1} << 48;
constexpr std::uint64_t waiting_writer_mask = std::uint64_t{0xFFFF} << 32;
constexpr std::uint64_t waiting_reader_mask = std::uint64_t{0xFFFF} << 48;
constexpr int spins_before_sleeping = 64;

std::uint64_t readers(std::uint64_t word) {
    return word & reader_mask;
}
bool is_write_locked(std::uint64_t word) {
    return (word & write_locked) != 0;
}
bool has_waiters(std::uint64_t word) {
    return (word & (waiting_writer_mask | waiting_reader_mask)) != 0;
}
bool writers_wait(std::uint64_t word) {
    return (word & waiting_writer_mask) != 0;
}

// A newcomer may read only when nobody is writing or waiting.
bool is_read_lockable(std::uint64_t word) {
    return !is_write_locked(word) && !has_waiters(word) && readers(word) < max_readers;
}

// A reader that already waits in line only defers to writers.
bool is_read_lockable_for_waiter(std::uint64_t word) {
    return !is_write_locked(word) && !writers_wait(word) && readers(word) < max_readers;
}

// Ignores the waiting counts, so a writer may go ahead of queued readers.
bool is_write_lockable(std::uint64_t word) {
    return !is_write_locked(word) && readers(word) == 0;
}

}  // namespace

bool StorageLock::try_lock_read() {
    std::uint64_t word = word_.load(std::memory_order_relaxed);
    while (is_read_lockable(word)) {
        // A failed exchange loads the current word, so the loop tests fresh data. The weak form
        // may also fail without a change, which costs only another turn.
        if (word_.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void StorageLock::lock_read() {
    for (int spin = 0; spin < spins_before_sleeping; ++spin) {
        if (try_lock_read()) {
            return;
        }
    }
    std::uint64_t word =
        word_.fetch_add(one_waiting_reader, std::memory_order_relaxed) + one_waiting_reader;
    for (;;) {
        if (is_read_lockable_for_waiter(word)) {
            // Leaves the line and becomes a reader in one exchange: with two readers and one
            // waiting, 2^48 + 2 becomes 3.
            if (word_.compare_exchange_weak(word, word - one_waiting_reader + 1,
                                            std::memory_order_acquire, std::memory_order_relaxed)) {
                return;
            }
            continue;
        }
        if (readers(word) >= max_readers) {
            fail_invariant("too many readers of one telemetry storage");
        }
        // Sleeps only while the word still equals the value just tested, so a change between the
        // test and the wait is not missed.
        word_.wait(word, std::memory_order_relaxed);
        word = word_.load(std::memory_order_relaxed);
    }
}

void StorageLock::unlock_read() {
    const std::uint64_t word = word_.fetch_sub(1, std::memory_order_release) - 1;
    if (has_waiters(word)) {
        // Readers and writers sleep on the same word, so all are woken, and those that still
        // cannot enter sleep again.
        word_.notify_all();
    }
}

void StorageLock::lock_write() {
    std::uint64_t expected = 0;
    // The quick path needs a word of exactly 0: no holder and nobody in line.
    if (word_.compare_exchange_strong(expected, write_locked, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        note_write_taken();
        return;
    }
    std::uint64_t word =
        word_.fetch_add(one_waiting_writer, std::memory_order_relaxed) + one_waiting_writer;
    for (;;) {
        if (is_write_lockable(word)) {
            if (word_.compare_exchange_weak(word, word - one_waiting_writer + write_locked,
                                            std::memory_order_acquire, std::memory_order_relaxed)) {
                note_write_taken();
                return;
            }
            continue;
        }
        word_.wait(word, std::memory_order_relaxed);
        word = word_.load(std::memory_order_relaxed);
    }
}

void StorageLock::unlock_write() {
    // Must come before the unlock, because the next writer overwrites write_taken_at_ as soon as
    // it gets in.
    note_write_released();
    const std::uint64_t word =
        word_.fetch_sub(write_locked, std::memory_order_release) - write_locked;
    if (has_waiters(word)) {
        word_.notify_all();
    }
}

void StorageLock::note_write_taken() {
    write_taken_at_ = std::chrono::steady_clock::now();
}

void StorageLock::note_write_released() {
    const std::int64_t held = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now() - write_taken_at_)
                                  .count();
    std::int64_t longest = longest_write_hold_ns_.load(std::memory_order_relaxed);
    // Raises the stored maximum only: a hold of 800 replaces 500, a hold of 300 does not. A failed
    // exchange reloads longest, so a longer hold stored meanwhile wins.
    while (held > longest && !longest_write_hold_ns_.compare_exchange_weak(
                                 longest, held, std::memory_order_relaxed)) {
    }
}

// Reads and resets in one step, so a hold recorded at the same moment counts either now or in the
// next call.
std::chrono::nanoseconds StorageLock::take_longest_write_hold() {
    return std::chrono::nanoseconds(longest_write_hold_ns_.exchange(0, std::memory_order_relaxed));
}

}  // namespace kelvanor::telemetry
