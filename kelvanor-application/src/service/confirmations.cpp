#include "kelvanor-application/service/confirmations.hpp"

namespace kelvanor::application {

Uuid PendingConfirmations::add(PendingConfirmation confirmation) {
    const Uuid id = Uuid::random_v4();
    std::lock_guard lock(mutex_);
    entries_.emplace(id, std::move(confirmation));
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
    if (found->second.request.client != client) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Confirmation belongs to another client."));
    }
    PendingConfirmation entry = std::move(found->second);
    entries_.erase(found);
    if (std::chrono::steady_clock::now() >= entry.expires_at) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "Confirmation expired; inspect the file before requesting deletion again."));
    }
    return entry;
}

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

void NativeAnswer::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

Task<std::optional<bool>> NativeAnswer::receive(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto seen = changed_.generation();
        {
            std::lock_guard lock(mutex_);
            if (answer_ || closed_) {
                co_return answer_;
            }
        }
        if (!co_await changed_.wait(seen, deadline) &&
            std::chrono::steady_clock::now() >= deadline) {
            co_return std::nullopt;
        }
    }
}

}  // namespace kelvanor::application
