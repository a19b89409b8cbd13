#pragma once

// The poll of a device sign-in: after the device authorization, the
// device-code grant is repeated until the user has approved in the browser,
// the codes' lifetime runs out, the service refuses or the user stops. The
// waits and the clock are the caller's, so that a stop ends a wait at once.

#include <chrono>
#include <expected>
#include <functional>

#include "orsolt-api-client/cancel_flag.hpp"
#include "orsolt-api-client/device_authorization_client.hpp"

namespace orsolt::api {

struct SignInPolling {
    // Returns when the time has passed or, sooner, when the flag is set: the
    // request that follows it is still sent.
    std::function<void(std::chrono::seconds)> wait;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    CancelFlag cancel = new_cancel_flag();
};

// The first wait between polls: 5 s when the reply names none, 1 s for 0.
std::chrono::seconds first_poll_interval(const DeviceAuthorization& authorization);

// Polls the token endpoint with the device code: while the flag is clear and
// the codes' lifetime lasts, a whole interval's wait and then a request.
// A request that has not answered within an interval is waited for one more
// interval at a time while the flag is clear and the codes' lifetime lasts;
// otherwise it is abandoned, so a hung request never holds up a stop.
// "authorization_pending" polls again, "slow_down" polls again 5 s further
// apart; "access_denied" ends as denied, "expired_token" or the codes'
// lifetime running out as expired, a set flag as cancelled, any other code
// as a server error and a request failure as itself.
std::expected<TokenSet, DeviceAuthorizationError> poll_device_sign_in(
    const DeviceAuthorizationClient& client, const DeviceAuthorization& authorization,
    const SignInPolling& polling);

}  // namespace orsolt::api
