#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "telemetry-lib/telemetry_files/storage_lock.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

// Owns one file's state behind its lock. Built alive, unlocked and unpoisoned;
// the alive marker is cleared only while the storage ends.
class TelemetryStorage {
  public:
    explicit TelemetryStorage(TelemetryFileState state);
    ~TelemetryStorage();
    TelemetryStorage(const TelemetryStorage&) = delete;
    TelemetryStorage& operator=(const TelemetryStorage&) = delete;

    // A new storage around a copy of some state.
    static std::shared_ptr<TelemetryStorage> from_copy(TelemetryFileState state);

    bool is_alive() const { return alive_.load(std::memory_order_acquire); }
    StorageLock& lock() { return lock_; }
    // Only for guards, which hold the lock.
    TelemetryFileState& locked_state() { return state_; }
    // Keeps `value` for as long as the storage lives; the first value given is kept, later
    // ones are ignored.
    void retain_once(std::shared_ptr<const void> value);

  private:
    std::atomic<bool> alive_{true};
    std::once_flag retained_once_;
    std::shared_ptr<const void> retained_;
    StorageLock lock_;
    TelemetryFileState state_;
};

// A read hold on a storage; released exactly once, by release() or at the end
// of its scope, also when the holder leaves by an exception.
class StorageReadGuard {
  public:
    explicit StorageReadGuard(TelemetryStorage& storage);  // blocks until held
    static std::optional<StorageReadGuard> try_acquire(TelemetryStorage& storage);
    StorageReadGuard(StorageReadGuard&& other) noexcept;
    StorageReadGuard& operator=(StorageReadGuard&&) = delete;
    StorageReadGuard(const StorageReadGuard&) = delete;
    ~StorageReadGuard() { release(); }

    const TelemetryFileState& state() const { return storage_->locked_state(); }
    const TelemetryFileState* operator->() const { return &state(); }
    bool poisoned() const { return poisoned_; }
    void release();

  private:
    struct Held {};
    StorageReadGuard(TelemetryStorage& storage, Held);

    TelemetryStorage* storage_;
    bool poisoned_ = false;
};

// A write hold. A writer that leaves by an exception (one that was not already
// in flight when it took the lock) poisons the lock on release.
class StorageWriteGuard {
  public:
    explicit StorageWriteGuard(TelemetryStorage& storage);  // blocks until held
    StorageWriteGuard(StorageWriteGuard&& other) noexcept;
    StorageWriteGuard& operator=(StorageWriteGuard&&) = delete;
    StorageWriteGuard(const StorageWriteGuard&) = delete;
    ~StorageWriteGuard() { release(); }

    TelemetryFileState& state() const { return storage_->locked_state(); }
    TelemetryFileState* operator->() const { return &state(); }
    bool poisoned() const { return poisoned_; }
    void release();

  private:
    TelemetryStorage* storage_;
    bool poisoned_ = false;
    bool failing_at_acquire_ = false;
};

// The shared handle every TelemetryFile is: copies see the same storage, which
// ends with its last handle.
class StorageHandle {
  public:
    explicit StorageHandle(std::shared_ptr<TelemetryStorage> storage);

    // Block until held; a poisoned lock or a storage no longer alive stops the
    // program (a writer failed half-way, so the state cannot be trusted).
    StorageReadGuard read() const;
    StorageWriteGuard write() const;
    // A read hold only when one can be had at once and the lock is not
    // poisoned; never waits.
    std::optional<StorageReadGuard> try_read() const;

    // For benchmarks: see StorageLock::take_longest_write_hold.
    std::chrono::nanoseconds take_longest_write_hold() const {
        return storage_->lock().take_longest_write_hold();
    }

    // See TelemetryStorage::retain_once.
    void retain_once(std::shared_ptr<const void> value) const {
        storage_->retain_once(std::move(value));
    }

    long use_count() const { return storage_.use_count(); }
    const TelemetryStorage* get() const { return storage_.get(); }
    friend bool operator==(const StorageHandle& a, const StorageHandle& b) {
        return a.storage_ == b.storage_;
    }

  private:
    void check_alive() const;

    std::shared_ptr<TelemetryStorage> storage_;
};

}  // namespace kelvanor::telemetry
