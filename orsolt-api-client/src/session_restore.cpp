#include "orsolt-api-client/session_restore.hpp"

namespace orsolt::api {

std::expected<TokenSet, SessionRestoreFailure> restore_session_tokens(
    const DeviceAuthorizationClient& client, const std::string& refresh_token,
    const std::function<void(std::chrono::milliseconds)>& wait) {
    constexpr int attempts = 3;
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
        if (!server || attempt == attempts) {
            return std::unexpected(SessionRestoreFailure{.last = std::move(error)});
        }
        wait(std::chrono::milliseconds(200 * attempt));
    }
}

}  // namespace orsolt::api
