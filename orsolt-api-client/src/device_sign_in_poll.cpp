#include "orsolt-api-client/device_sign_in_poll.hpp"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"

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
// The thread of a token request, as the program names the threads of its timed cloud calls.
constexpr const char* token_request_thread_name = "kelvanor-cloud-io";

seconds bounded(std::uint64_t value) {
    return seconds(static_cast<seconds::rep>(std::min(value, longest_seconds)));
}

DeviceAuthorizationError ended(Kind kind) {
    return {.kind = kind};
}

// The outcome of one token request, filled by the thread that sends it.
struct PendingToken {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<TokenGrantOutcome> outcome;
};

// Sends the token request on a thread of its own, so that the poll can stop waiting for it.
std::shared_ptr<PendingToken> send_token_request(const DeviceAuthorizationClient& client,
                                                 const FormFields& form) {
    auto pending = std::make_shared<PendingToken>();
    std::thread([pending, client, form] {
        kelvanor::platform::set_current_thread_name(token_request_thread_name);
        TokenGrantOutcome outcome = request_oauth_token(client, form);
        std::lock_guard lock(pending->mutex);
        pending->outcome = std::move(outcome);
        pending->finished.notify_all();
    }).detach();
    return pending;
}

// The request's outcome, or the error that ends the poll first: each time one more interval
// passes without an answer, a set flag ends it as cancelled and the codes' lifetime running out
// as expired. An abandoned request runs on to its own end, and nothing reads its answer.
std::variant<TokenGrantOutcome, DeviceAuthorizationError> await_token(
    const std::shared_ptr<PendingToken>& pending, seconds interval,
    std::chrono::steady_clock::time_point deadline, const SignInPolling& polling) {
    std::unique_lock lock(pending->mutex);
    while (
        !pending->finished.wait_for(lock, interval, [&] { return pending->outcome.has_value(); })) {
        if (cancel_flag_is_set(polling.cancel)) {
            return ended(Kind::cancelled);
        }
        if (polling.now() >= deadline) {
            return ended(Kind::expired);
        }
    }
    return std::move(*pending->outcome);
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
        const auto left = std::chrono::duration_cast<seconds>(deadline - polling.now());
        polling.wait(std::clamp(interval, seconds(0), std::max(left, seconds(0))));
        if (cancel_flag_is_set(polling.cancel)) {
            return std::unexpected(ended(Kind::cancelled));
        }
        if (polling.now() >= deadline) {
            return std::unexpected(ended(Kind::expired));
        }
        auto raced = await_token(send_token_request(client, form),
                                 std::max(interval, shortest_interval), deadline, polling);
        if (auto* stopped = std::get_if<DeviceAuthorizationError>(&raced)) {
            return std::unexpected(std::move(*stopped));
        }
        TokenGrantOutcome outcome = std::move(std::get<TokenGrantOutcome>(raced));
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
