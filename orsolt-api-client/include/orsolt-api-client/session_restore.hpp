#pragma once

// Restoring a session from the stored refresh token: the service's
// "invalid_grant" means the stored session has expired and the user must
// sign in again; another error reply is tried again, three attempts in
// all, 200 ms times the number of the failed attempt apart. A request
// failure ends the restore at once.

#include <chrono>
#include <expected>
#include <functional>

#include "orsolt-api-client/device_authorization_client.hpp"

namespace orsolt::api {

struct SessionRestoreFailure {
    bool session_expired = false;     // the user must sign in again
    DeviceAuthorizationError last{};  // the last attempt's error
};

std::expected<TokenSet, SessionRestoreFailure> restore_session_tokens(
    const DeviceAuthorizationClient& client, const std::string& refresh_token,
    const std::function<void(std::chrono::milliseconds)>& wait);

}  // namespace orsolt::api
