/*
 * Keeps one telemetry state behind a lock and gives access to it through read and write guards. A
 * StorageHandle checks that the storage is alive, takes the lock through a guard, and then refuses
 * the state if an earlier writer left it poisoned. A write guard sets the poison when it is
 * released during an exception, so later readers and writers are turned away from a half-changed
 * state.
 */
#include "telemetry-lib/telemetry_files/storage.hpp"

#include <exception>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

TelemetryStorage::TelemetryStorage(TelemetryFileState state) : state_(std::move(state)) {}

TelemetryStorage::~TelemetryStorage() {
    alive_.store(false, std::memory_order_release);
}

void TelemetryStorage::retain_once(std::shared_ptr<const void> value) {
    // Only the first value is kept; a later call changes nothing.
    std::call_once(retained_once_, [&] { retained_ = std::move(value); });
}

std::shared_ptr<TelemetryStorage> TelemetryStorage::from_copy(TelemetryFileState state) {
    return std::make_shared<TelemetryStorage>(std::move(state));
}

StorageReadGuard::StorageReadGuard(TelemetryStorage& storage) : storage_(&storage) {
    storage.lock().lock_read();
    // Tested once the lock is held, so that poison set by the writer before is seen.
    poisoned_ = storage.lock().is_poisoned();
}

// For a lock that try_acquire has already taken. Locking again here would add a second reader that
// release() never gives back.
StorageReadGuard::StorageReadGuard(TelemetryStorage& storage, Held) : storage_(&storage) {
    poisoned_ = storage.lock().is_poisoned();
}

std::optional<StorageReadGuard> StorageReadGuard::try_acquire(TelemetryStorage& storage) {
    if (!storage.lock().try_lock_read()) {
        return std::nullopt;
    }
    return StorageReadGuard(storage, Held{});
}

StorageReadGuard::StorageReadGuard(StorageReadGuard&& other) noexcept
    : storage_(other.storage_), poisoned_(other.poisoned_) {
    // Emptying the source makes its release() do nothing, so one hold is unlocked once.
    other.storage_ = nullptr;
}

void StorageReadGuard::release() {
    if (storage_) {
        storage_->lock().unlock_read();
        storage_ = nullptr;
    }
}

// Remembers whether an exception was already in flight, so that a guard used for cleanup during
// unwinding does not poison the lock over a failure from elsewhere.
StorageWriteGuard::StorageWriteGuard(TelemetryStorage& storage)
    : storage_(&storage), failing_at_acquire_(std::uncaught_exceptions() > 0) {
    storage.lock().lock_write();
    poisoned_ = storage.lock().is_poisoned();
}

StorageWriteGuard::StorageWriteGuard(StorageWriteGuard&& other) noexcept
    : storage_(other.storage_),
      poisoned_(other.poisoned_),
      failing_at_acquire_(other.failing_at_acquire_) {
    other.storage_ = nullptr;
}

void StorageWriteGuard::release() {
    if (!storage_) {
        return;
    }
    // A writer leaving by an exception may have left the state half-changed.
    if (!failing_at_acquire_ && std::uncaught_exceptions() > 0) {
        // The poison goes in before the unlock, so the next holder cannot find the lock free but
        // unmarked.
        storage_->lock().poison();
    }
    storage_->lock().unlock_write();
    storage_ = nullptr;
}

StorageHandle::StorageHandle(std::shared_ptr<TelemetryStorage> storage)
    : storage_(std::move(storage)) {}

void StorageHandle::check_alive() const {
    if (!storage_ || !storage_->is_alive()) {
        fail_invariant("storage is alive");
    }
}

StorageReadGuard StorageHandle::read() const {
    check_alive();
    StorageReadGuard guard(*storage_);
    if (guard.poisoned()) {
        guard.release();
        fail_invariant("telemetry storage lock is poisoned: a writer failed while changing it");
    }
    return guard;
}

StorageWriteGuard StorageHandle::write() const {
    check_alive();
    StorageWriteGuard guard(*storage_);
    if (guard.poisoned()) {
        guard.release();
        fail_invariant("telemetry storage lock is poisoned: a writer failed while changing it");
    }
    return guard;
}

// An empty result means busy or poisoned, and the caller cannot tell which. Storage that is not
// alive still fails the invariant instead.
std::optional<StorageReadGuard> StorageHandle::try_read() const {
    check_alive();
    auto guard = StorageReadGuard::try_acquire(*storage_);
    if (guard && guard->poisoned()) {
        return std::nullopt;  // the guard gives its hold back as it ends
    }
    return guard;
}

}  // namespace kelvanor::telemetry
