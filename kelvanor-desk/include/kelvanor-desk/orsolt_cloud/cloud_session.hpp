#pragma once
// The desk's signed-in connection to the cloud and the one owner of what proves the user's
// identity: the access token, kept only in memory (the API client's bearer slot), the refresh
// token, kept in memory and in the user's credential store, and the authorization generation,
// which names the current sign-in. Work records the generation it started under and is
// abandoned once it has moved on. Every operation may block (network, credential store): call
// them from the cloud runtime's threads, never the UI thread. Failures are display texts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Only the cloud session and runtime sources see the cloud client's own headers.
namespace orsolt::api {
class ApiClient;
struct ApiError;
struct DeviceAuthorizationClient;
namespace records {
struct TokenSet;
}
}  // namespace orsolt::api

namespace kelvanor::application {
class CloudSession;
}

namespace kelvanor::desk {

inline constexpr const char* session_expired_message =
    "Your Orsolt Cloud session has expired. Sign in again to continue.";
inline constexpr const char* token_refresh_failed_message =
    "Orsolt Cloud token refresh failed. Try again.";
inline constexpr const char* token_refresh_timed_out_message =
    "Orsolt Cloud token refresh timed out. Try again.";
inline constexpr const char* authentication_not_configured_message =
    "Kelvanor Desktop authentication is not configured for the selected cloud build target.";
inline constexpr const char* cloud_session_log_target =
    "kelvanor_desk::orsolt_cloud::runtime::session";
inline constexpr const char* cloud_credential_service = "com.orsolt-telemetry.kelvanor.cloud";

// The cloud API addresses of the build's environments.
inline constexpr const char* production_api_url = "https://api.orsolt-telemetry.com/";
inline constexpr const char* development_api_url = "https://api.development.orsolt-telemetry.com/";

// The account under which an environment's refresh token is stored: "production",
// "development", or "custom:{first byte of the address's SHA-256}.{its length in bytes}", so
// that each environment keeps its own token on one machine.
std::string credential_account_for(std::string_view api_base_url);

// What a successful token request gives; the token itself stays in the API client.
struct TokenGrant {
    std::uint64_t generation = 0;
    std::uint64_t token_revision = 0;
};

using SessionResult = std::expected<void, std::string>;
using TokenResult = std::expected<TokenGrant, std::string>;

// Where the session's cloud is: the API, the sign-in service and the build's OAuth client
// identifier (empty in a build without sign-in), and the authorities to trust in place of the
// system's.
struct CloudSessionSettings {
    std::string api_base_url;
    std::string sign_in_base_url;
    std::string client_id;
    std::optional<std::filesystem::path> ca_file;
    // Where the assistant's cloud calls take the access token from: every sign-in and refresh
    // publishes its token there, and the end of the sign-in ends it there. None for no assistant.
    std::shared_ptr<application::CloudSession> worker_authorization{};
};

// What every cloud request of the program says it comes from: "Kelvanor/" and the
// application's release.
std::string cloud_user_agent();

class CloudSession {
  public:
    // Nothing is read or sent here; the credential account comes from the API address.
    static std::expected<std::shared_ptr<CloudSession>, std::string> create(
        const CloudSessionSettings& settings);
    CloudSession(std::unique_ptr<orsolt::api::ApiClient> api_client, std::string credential_account,
                 std::unique_ptr<orsolt::api::DeviceAuthorizationClient> device_authorization);
    ~CloudSession();

    const orsolt::api::ApiClient& api_client() const { return *api_client_; }
    // Null when the build carries no OAuth client identifier.
    const orsolt::api::DeviceAuthorizationClient* device_authorization() const {
        return device_authorization_.get();
    }
    const std::string& credential_account() const { return credential_account_; }
    // From now on the tokens of this sign-in are published into `worker`, under its generation
    // of now, which becomes this session's generation and which this session's end ends. Called
    // before the session is used.
    void share_tokens_with(std::shared_ptr<application::CloudSession> worker);
    // Where this sign-in's tokens are published for the worker's cloud calls; null when they are
    // kept to the window.
    const std::shared_ptr<application::CloudSession>& worker_authorization() const {
        return worker_authorization_;
    }
    std::uint64_t generation() const { return authorization_generation_.load(); }
    bool enabled() const { return enabled_.load(); }
    bool credential_store_failed() const { return credential_store_failed_.load(); }
    // A sign-in that begins tries the credential store again, whatever refused an earlier one.
    void enable_credential_store() { credential_store_failed_.store(false); }

    // Succeeds while the session is enabled and `generation` is the current one.
    SessionResult ensure_current(std::uint64_t generation) const;
    // Makes sure the client holds an access token valid for more than 60 more seconds.
    TokenResult fresh_access_token();
    // A new access token from the refresh token, one refresh at a time; a token replaced since
    // `token_revision` was seen is returned without a request.
    TokenResult refresh_access_token(std::uint64_t generation, std::uint64_t token_revision);
    // Installs the tokens of a successful sign-in or refresh made under `generation`.
    SessionResult install_token_set(std::uint64_t generation,
                                    const orsolt::api::records::TokenSet& token_set);
    // Ends the current sign-in for good and returns the new generation.
    std::uint64_t invalidate();
    // Tells the cloud the sign-in ended and removes the tokens from the client, the memory and
    // the credential store; the outcome is that of the removal.
    SessionResult sign_out(std::uint64_t generation);

    // The refresh token this run knows: the credential store is read the first time only, and
    // again after a failed read.
    std::expected<std::optional<std::string>, std::string> load_refresh_token();
    // Forgets the refresh token in memory first, so that nothing of this run uses it again
    // whatever the store does, then removes it from the store.
    SessionResult remove_stored_refresh_token();

    // The credential store's entry of this environment, without the memory of it.
    std::expected<std::optional<std::string>, std::string> read_refresh_token() const;
    SessionResult store_refresh_token(const std::string& token) const;
    SessionResult remove_refresh_token() const;

    // How long one refresh request may take before the refresh gives up.
    std::chrono::milliseconds refresh_time_limit{20'000};
    // The pause after a failed refresh attempt is this times the attempt number.
    std::chrono::milliseconds refresh_retry_pause{200};

  private:
    using Clock = std::chrono::steady_clock;
    struct TokenState {
        std::optional<Clock::time_point> expires_at;
        std::uint64_t generation = 0;
        std::uint64_t token_revision = 0;
        bool has_access_token = false;
    };
    struct RefreshGate {
        Clock::time_point failed_at{};
        std::uint64_t generation = 0;
        std::uint64_t token_revision = 0;
        std::optional<std::string> failure;
    };
    // Not loaded, known absent (an empty optional), or the token.
    using RefreshTokenCache = std::optional<std::optional<std::string>>;

    TokenResult refresh_outcome(std::uint64_t generation, std::uint64_t token_revision);

    std::unique_ptr<orsolt::api::ApiClient> api_client_;
    std::string credential_account_;
    std::unique_ptr<orsolt::api::DeviceAuthorizationClient> device_authorization_;
    std::shared_ptr<application::CloudSession> worker_authorization_;
    std::uint64_t worker_generation_ = 0;
    std::atomic<std::uint64_t> authorization_generation_{0};
    // Lock order: refresh gate, token state, refresh-token cache.
    std::mutex refresh_gate_mutex_;
    RefreshGate refresh_gate_;
    mutable std::mutex token_state_mutex_;
    TokenState token_state_;
    std::mutex refresh_token_cache_mutex_;
    RefreshTokenCache refresh_token_cache_;
    std::atomic<bool> enabled_{true};
    std::atomic<bool> credential_store_failed_{false};
};

// True for an API failure that is the cloud refusing the access token (HTTP 401).
bool is_rejected_token(const orsolt::api::ApiError& error);

// The display text of a failed call, logged once as an error record that names only the
// error's type: the text may quote what the cloud sent.
std::string describe_cloud_error(const orsolt::api::ApiError& error);

// Runs one cloud call with a fresh token, once more after a refresh when the cloud refused the
// token. The call's own outcome comes back unchanged, unless the sign-in ended meanwhile.
template <typename Call>
auto with_cloud_token(CloudSession& session, Call call)
    -> std::expected<decltype(call(session.api_client())), std::string> {
    auto grant = session.fresh_access_token();
    if (!grant) {
        return std::unexpected(grant.error());
    }
    auto outcome = call(session.api_client());
    if (!outcome && is_rejected_token(outcome.error())) {
        auto renewed = session.refresh_access_token(grant->generation, grant->token_revision);
        if (!renewed) {
            return std::unexpected(renewed.error());
        }
        outcome = call(session.api_client());
    }
    if (!session.ensure_current(grant->generation)) {
        return std::unexpected(std::string(session_expired_message));
    }
    return outcome;
}

}  // namespace kelvanor::desk
