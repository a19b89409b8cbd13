/*
 * Limits request rates with token buckets, one shared by all callers and one per client. A request
 * passes when both hold at least one token, and then takes one from each. One mutex guards the
 * buckets and the client maps.
 */
#include "kelvanor-application/service/admission.hpp"

#include <algorithm>

namespace kelvanor::application {

void RequestRateLimiter::refill(Bucket& bucket, double capacity, double per_second,
                                std::chrono::steady_clock::time_point now) {
    const std::chrono::duration<double> elapsed = now - bucket.refilled;
    // Ignores a time that is not later than the last refill. At capacity 10 and 2 tokens per
    // second, 4 tokens become 7 after 1.5 seconds and stop at 10 after 5.
    if (elapsed.count() > 0) {
        bucket.tokens = std::min(capacity, bucket.tokens + elapsed.count() * per_second);
        bucket.refilled = now;
    }
}

void RequestRateLimiter::set_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

std::expected<void, ApplicationError> RequestRateLimiter::admit(
    const Uuid& client, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!enabled_) {
        return {};
    }
    if (!started_) {
        global_ = Bucket{global_bucket_capacity, now};  // starts full
        started_ = true;
    }
    refill(global_, global_bucket_capacity, global_refill_per_second, now);
    if (global_.tokens < 1) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Global request rate exceeded. Batch queries and wait before retrying.",
            ipc_retry_after_ms));
    }
    auto found = clients_.find(client);
    if (found == clients_.end()) {
        // Clients idle for 60 seconds or more are swept only when the table is full. A swept
        // client that returns starts with a full bucket.
        if (clients_.size() >= active_client_limit) {
            for (auto seen = last_seen_.begin(); seen != last_seen_.end();) {
                if (now - seen->second >= std::chrono::seconds(60)) {
                    clients_.erase(seen->first);
                    seen = last_seen_.erase(seen);
                } else {
                    ++seen;
                }
            }
        }
        if (clients_.size() >= active_client_limit) {
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Too many active clients.", ipc_retry_after_ms));
        }
        found = clients_.emplace(client, Bucket{client_bucket_capacity, now}).first;
    }
    // Recorded before the token test, so a client being refused still counts as active.
    last_seen_[client] = now;
    Bucket& bucket = found->second;
    refill(bucket, client_bucket_capacity, client_refill_per_second, now);
    if (bucket.tokens < 1) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Client request rate exceeded. Reuse snapshots and avoid tight polling.",
            ipc_retry_after_ms));
    }
    // Tokens are taken only after both tests pass, so a client over its own limit doesn't drain
    // the global bucket.
    bucket.tokens -= 1;
    global_.tokens -= 1;
    return {};
}

}  // namespace kelvanor::application
