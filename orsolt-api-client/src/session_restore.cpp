/*
 * Trades a refresh token for a new token set, pausing and trying again while the service refuses
 * for a passing reason. On failure, session_expired separates a grant that is gone from an attempt
 * that may succeed later.
 */
#include "orsolt-api-client/session_restore.hpp"

namespace orsolt::api {
namespace {

// The service's refusal may be passing; an expired grant never is.
constexpr int attempts = 3;
constexpr std::chrono::milliseconds backoff_step{200};  // times the failed attempt's number

}  // namespace

std::expected<TokenSet, SessionRestoreFailure> restore_session_tokens(
    const DeviceAuthorizationClient& client, const std::string& refresh_token,
    const std::function<void(std::chrono::milliseconds)>& wait) {
    for (int attempt = 1;; ++attempt) {
        auto tokens = refresh_token_grant(client, refresh_token);
        if (tokens) {
            return std::move(*tokens);
        }
        DeviceAuthorizationError& error = tokens.error();
        const bool server = error.kind == DeviceAuthorizationError::Kind::server;
        if (server && error.detail == "invalid_grant") {
            return std::unexpected(
                SessionRestoreFailure{.session_expired = true, .last = std::move(error)});
        }
        // A failure of any kind but server ends the loop at once. The third refusal ends it too,
        // so wait runs at most twice, for 200 ms and then 400 ms.
        if (!server || attempt == attempts) {
            return std::unexpected(SessionRestoreFailure{.last = std::move(error)});
        }
        wait(backoff_step * attempt);
    }
}

}  // namespace orsolt::api
