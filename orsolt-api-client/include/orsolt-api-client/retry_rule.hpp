#pragma once

// When the send path tries a request again, and how long it waits first.

#include <chrono>
#include <optional>
#include <string_view>

#include "orsolt-api-client/http_client.hpp"

namespace orsolt::api {

inline constexpr int max_attempts = 4;
inline constexpr std::chrono::milliseconds first_retry_delay{200};
inline constexpr std::chrono::milliseconds longest_retry_delay{30'000};

// 200 ms doubled for each attempt after the first: 200, 400, 800 ms.
std::chrono::milliseconds backoff_delay(int attempt);

// A failure to connect (a TLS handshake or a certificate refused on the way
// included), a time-out, or a send or body failure. Builder and status
// failures are not retried.
bool is_retryable_transport_error(const TransportError& error);

// True for 429, 502, 503 and 504.
bool is_retryable_status(long status);

// The reply's Retry-After in whole seconds when it is a plain unsigned
// number (a leading "+" allowed), else the back-off of the attempt; at most
// 30 s either way.
std::chrono::milliseconds retry_delay_for_attempt(const HttpResponse& reply, int attempt);

// The seconds of a Retry-After value, when it is a plain unsigned number.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value);

}  // namespace orsolt::api
