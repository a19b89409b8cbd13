#include "orsolt-api-client/device_sign_in_poll.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace orsolt::api {
namespace {

using Kind = DeviceAuthorizationError::Kind;
using std::chrono::seconds;

// Lifetimes and intervals may be any unsigned 64-bit number; beyond a
// century they change nothing but could overflow the clock's arithmetic.
constexpr std::uint64_t longest_seconds = 100ull * 365 * 24 * 3600;
// RFC 8628: the interval when the reply names none, and the step a
// "slow_down" adds to it. A named 0 is polled at the shortest interval.
constexpr seconds default_interval{5};
constexpr seconds slow_down_step{5};
constexpr seconds shortest_interval{1};

seconds bounded(std::uint64_t value) {
    return seconds(static_cast<seconds::rep>(std::min(value, longest_seconds)));
}

DeviceAuthorizationError ended(Kind kind) {
    return {.kind = kind};
}

// Sends one token request and races it against the poll's interval: each time one more interval
// passes without an answer, a set flag ends the poll as cancelled and the codes' lifetime having
// run out as expired; either abandons the request there, on this thread, so nothing of it
// outlives the poll, and the stop is the outcome. Otherwise the same request is waited for
// another interval.
TokenGrantOutcome raced_token_request(const DeviceAuthorizationClient& client,
                                      const FormFields& form, seconds interval,
                                      std::chrono::steady_clock::time_point deadline,
                                      const SignInPolling& polling) {
    auto interval_ends = std::chrono::steady_clock::now() + interval;
    std::optional<Kind> stopped;
    TokenGrantOutcome outcome = request_oauth_token(client, form, [&] {
        if (std::chrono::steady_clock::now() < interval_ends) {
            return false;
        }
        interval_ends += interval;
        if (cancel_flag_is_set(polling.cancel)) {
            stopped = Kind::cancelled;
        } else if (polling.now() >= deadline) {
            stopped = Kind::expired;
        }
        return stopped.has_value();
    });
    if (stopped) {
        return ended(*stopped);
    }
    return outcome;
}

}  // namespace

seconds first_poll_interval(const DeviceAuthorization& authorization) {
    if (!authorization.interval) {
        return default_interval;
    }
    return *authorization.interval == 0 ? shortest_interval : bounded(*authorization.interval);
}

std::expected<TokenSet, DeviceAuthorizationError> poll_device_sign_in(
    const DeviceAuthorizationClient& client, const DeviceAuthorization& authorization,
    const SignInPolling& polling) {
    const auto deadline = polling.now() + bounded(authorization.expires_in);
    const FormFields form = device_code_form(client, authorization);
    seconds interval = first_poll_interval(authorization);
    while (true) {
        // The flag and the lifetime are read before each wait: once the wait has begun, its
        // request is sent, and the user's answer to it is taken even after a stop.
        if (cancel_flag_is_set(polling.cancel)) {
            return std::unexpected(ended(Kind::cancelled));
        }
        if (polling.now() >= deadline) {
            return std::unexpected(ended(Kind::expired));
        }
        polling.wait(interval);
        TokenGrantOutcome outcome = raced_token_request(
            client, form, std::max(interval, shortest_interval), deadline, polling);
        if (auto* tokens = std::get_if<TokenSet>(&outcome)) {
            return std::move(*tokens);
        }
        if (auto* failure = std::get_if<DeviceAuthorizationError>(&outcome)) {
            return std::unexpected(std::move(*failure));
        }
        const OAuthError& error = std::get<OAuthError>(outcome);
        if (error.error == "authorization_pending") {
            continue;
        }
        if (error.error == "slow_down") {
            interval = std::min(interval + slow_down_step, bounded(longest_seconds));
            continue;
        }
        if (error.error == "access_denied") {
            return std::unexpected(ended(Kind::denied));
        }
        if (error.error == "expired_token") {
            return std::unexpected(ended(Kind::expired));
        }
        return std::unexpected(
            DeviceAuthorizationError{.kind = Kind::server,
                                     .detail = error.error,
                                     .description = error.error_description.value_or("")});
    }
}

}  // namespace orsolt::api
