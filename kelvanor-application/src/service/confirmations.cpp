/*
 * Keeps requests that wait for consent and carries a single yes or no from a prompt to the
 * coroutine awaiting it. The pending entries share one mutex and are removed when taken, so each
 * is used at most once. An answer has its own lock and a change signal that wakes its receiver.
 */
#include "kelvanor-application/service/confirmations.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {

std::expected<Uuid, ApplicationError> PendingConfirmations::create(
    Request request, std::string prompt, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Swept before the count, so expired entries never use up the limit.
    std::erase_if(entries_, [now](const auto& entry) { return entry.second.expires_at <= now; });
    if (entries_.size() >= pending_confirmations_limit) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Too many pending confirmations.", ipc_retry_after_ms));
    }
    // Only measured: a request too large to keep is refused before anything is stored.
    if (auto measured = encode_result_within_limit(to_json(request), confirmation_request_limit);
        !measured) {
        return std::unexpected(std::move(measured.error()));
    }
    const Uuid id = Uuid::random_v4();
    entries_.emplace(id, PendingConfirmation{std::move(request), std::move(prompt),
                                             now + confirmation_lifetime});
    return id;
}

std::expected<PendingConfirmation, ApplicationError> PendingConfirmations::take(const Uuid& client,
                                                                                const Uuid& id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict,
                                                      "Confirmation expired or was already used."));
    }
    // Checked before the removal, so a wrong client cannot use up another's confirmation.
    if (found->second.request.client != client) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Confirmation belongs to another client."));
    }
    PendingConfirmation entry = std::move(found->second);
    entries_.erase(found);
    // Needed because only create sweeps; an expired entry can still be found here.
    if (std::chrono::steady_clock::now() >= entry.expires_at) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Confirmation expired; inspect the file before requesting deletion again."));
    }
    return entry;
}

// The first answer wins; later ones, or any after close, are dropped.
void NativeAnswer::send(bool confirmed) {
    {
        std::lock_guard lock(mutex_);
        if (answer_ || closed_) {
            return;
        }
        answer_ = confirmed;
    }
    changed_.notify_all();
}

// An answer sent before closing is still delivered.
void NativeAnswer::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

Task<std::optional<bool>> NativeAnswer::receive(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // Read before the state check, so an answer arriving between the check and the wait shows
        // as a newer generation and is not missed.
        const auto seen = changed_.generation();
        {
            std::lock_guard lock(mutex_);
            if (answer_ || closed_) {
                co_return answer_;
            }
        }
        // A wait that ends before the deadline loops to check the state again.
        if (!co_await changed_.wait(seen, deadline) &&
            std::chrono::steady_clock::now() >= deadline) {
            co_return std::nullopt;
        }
    }
}

}  // namespace kelvanor::application
