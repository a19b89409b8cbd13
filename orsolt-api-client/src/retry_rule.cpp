/*
 * Decides whether a failed request is worth repeating and how long to wait first.
 */
#include "orsolt-api-client/retry_rule.hpp"

#include <algorithm>
#include <charconv>

namespace orsolt::api {

// Doubles per attempt: attempt 1 gives the first delay and attempt 4 eight times that. The clamp
// keeps the shift between 0 and 40, within 64 bits.
std::chrono::milliseconds backoff_delay(int attempt) {
    return first_retry_delay * (1LL << std::clamp(attempt - 1, 0, 40));
}

bool is_retryable_transport_error(const TransportError& error) {
    switch (error.kind) {
        case TransportError::Kind::connect:
        case TransportError::Kind::tls:
        case TransportError::Kind::certificate:
        case TransportError::Kind::timeout:
        case TransportError::Kind::send:
        case TransportError::Kind::body:
            return true;
        default:
            return false;
    }
}

// A plain 500 is not retried.
bool is_retryable_status(long status) {
    return status == 429 || status == 502 || status == 503 || status == 504;
}

// from_chars takes no plus sign, so one is stripped first. "+5" gives 5, while "12x", an HTTP date
// or an overflowing number gives nothing, and the backoff applies.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value) {
    if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return seconds;
}

std::chrono::milliseconds retry_delay_for_attempt(const HttpResponse& reply, int attempt) {
    std::chrono::milliseconds delay = backoff_delay(attempt);
    if (reply.retry_after) {
        if (const auto seconds = retry_after_seconds(*reply.retry_after)) {
            const std::uint64_t longest = longest_retry_delay.count() / 1000;
            // The server's wish replaces the backoff, even when shorter. Limiting it before the
            // conversion keeps a huge count from overflowing the signed duration.
            delay = std::chrono::seconds(std::min(*seconds, longest));
        }
    }
    return std::min(delay, longest_retry_delay);
}

}  // namespace orsolt::api
