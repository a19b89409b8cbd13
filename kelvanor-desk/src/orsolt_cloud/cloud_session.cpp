/*
 * Keeps a cloud sign-in usable: it hands out grants for the access token, renews that token with
 * the refresh token, and ends the sign-in. Work is tied to a generation number; invalidate moves
 * the number on, after which older work can no longer get or install tokens. A refresh passes from
 * fresh_access_token through a one-at-a-time gate to refresh_outcome and install_token_set, which
 * updates the API client, the credential store and the worker. Locks nest in one order: refresh
 * gate, token state, refresh token cache. To sign out, call invalidate, then sign_out with the
 * number it returned.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_error_texts.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "orsolt_cloud/cloud_io_workers.hpp"

#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-desk-model/util/program_texts.hpp"
#include "kelvanor-platform/credential_store.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/device_authorization_client.hpp"
#include "telemetry-lib/util/log.hpp"

#include <openssl/sha.h>

#include <functional>
#include <memory>
#include <thread>

namespace kelvanor::desk {
namespace {

using orsolt::api::DeviceAuthorizationError;
using orsolt::api::TokenSet;
using namespace std::chrono_literals;

// A token set's access token is renewed once fewer than this many seconds of it remain.
constexpr auto refresh_margin = 60s;
// A failed refresh is given again to callers that saw the same token for this long.
constexpr auto failure_memory = 1s;
// sign_out holds token_state_mutex_ during this wait, so callers asking for a token may be held up
// as long.
constexpr auto sign_out_notice_limit = 5s;
constexpr const char* credential_comment = "Kelvanor Desktop Orsolt Cloud sign-in";

platform::CredentialEntry credential_entry(const std::string& account) {
    return {cloud_credential_service, account};
}

}  // namespace

std::string cloud_user_agent() {
    return "Kelvanor/" + std::string(application_version);
}

// The name selects the credential store entry a session uses, so renaming an account makes tokens
// saved under the old name unreachable. URLs are compared as exact text: the production URL with a
// slash added is not taken as production.
std::string credential_account_for(std::string_view api_base_url) {
    if (api_base_url == production_api_url) {
        return "production";
    }
    if (api_base_url == development_api_url) {
        return "development";
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(api_base_url.data()), api_base_url.size(),
           digest);
    return "custom:" + std::to_string(digest[0]) + "." + std::to_string(api_base_url.size());
}

std::string describe_cloud_error(const orsolt::api::ApiError& error) {
    return api_error_text(error);
}

// Only these kinds are looked at for a status. A 401 whose body could not be decoded still counts
// as a refused token, while a 403 does not.
bool is_rejected_token(const orsolt::api::ApiError& error) {
    using Kind = orsolt::api::ApiError::Kind;
    return (error.kind == Kind::problem || error.kind == Kind::unexpected_status ||
            error.kind == Kind::undecodable_reply) &&
           error.status == 401;
}

std::expected<std::shared_ptr<CloudSession>, std::string> CloudSession::create(
    const CloudSessionSettings& settings) {
    auto http = orsolt::api::cloud_http_client_builder();
    http.user_agent = cloud_user_agent();
    http.ca_file = settings.ca_file;
    auto api = orsolt::api::ApiClient::create(settings.api_base_url, http);
    if (!api) {
        return std::unexpected(api_error_text(std::move(api.error())));
    }
    std::unique_ptr<orsolt::api::DeviceAuthorizationClient> device_authorization;
    // Without a client id the session is still created, but it has no device authorization client,
    // and refresh_outcome then answers that authentication is not configured.
    if (!settings.client_id.empty()) {
        auto sign_in_http = orsolt::api::cloud_http_client_builder();
        sign_in_http.ca_file = settings.ca_file;
        auto client = orsolt::api::DeviceAuthorizationClient::create(
            settings.client_id, settings.sign_in_base_url, sign_in_http);
        if (!client) {
            return std::unexpected(device_authorization_error_text(std::move(client.error())));
        }
        device_authorization =
            std::make_unique<orsolt::api::DeviceAuthorizationClient>(std::move(*client));
    }
    auto session = std::make_shared<CloudSession>(
        std::make_unique<orsolt::api::ApiClient>(std::move(*api)),
        credential_account_for(settings.api_base_url), std::move(device_authorization));
    // Done before the session is handed out, because sharing replaces the generation number that
    // callers go on to use.
    if (settings.worker_authorization) {
        session->share_tokens_with(settings.worker_authorization);
    }
    return session;
}

CloudSession::CloudSession(
    std::unique_ptr<orsolt::api::ApiClient> api_client, std::string credential_account,
    std::unique_ptr<orsolt::api::DeviceAuthorizationClient> device_authorization)
    : api_client_(std::move(api_client)),
      credential_account_(std::move(credential_account)),
      device_authorization_(std::move(device_authorization)) {}

CloudSession::~CloudSession() = default;

// Call this before any grant is given out: grants under the former generation stop passing
// ensure_current. worker_generation_ keeps the worker's number even after invalidate has raised
// the session's own.
void CloudSession::share_tokens_with(std::shared_ptr<application::CloudSession> worker) {
    // The sign-in counts under the worker's generation, so that the generation the assistant
    // reads from the catalog's status is the one the window's own cloud work checks.
    worker_generation_ = worker->generation();
    authorization_generation_.store(worker_generation_);
    {
        std::lock_guard lock(token_state_mutex_);
        // Has to equal authorization_generation_, or fresh_access_token would report the session
        // as expired.
        token_state_.generation = worker_generation_;
    }
    worker_authorization_ = std::move(worker);
}

// Reads two atomics without a lock, so the answer can be outdated as soon as it returns. That is
// why callers ask again after waiting for a lock, a reply or a pause.
SessionResult CloudSession::ensure_current(std::uint64_t generation) const {
    if (!enabled_.load() || generation != authorization_generation_.load()) {
        return std::unexpected(std::string(session_expired_message));
    }
    return {};
}

// Returns a generation and revision, not the token text. With the 60 second margin, a token with
// 45 seconds left is renewed first and one with 90 seconds left is granted as it is.
TokenResult CloudSession::fresh_access_token() {
    const std::uint64_t generation = authorization_generation_.load();
    if (!enabled_.load()) {
        return std::unexpected(std::string(session_expired_message));
    }
    std::uint64_t revision = 0;
    bool refresh_needed = false;
    {
        std::lock_guard lock(token_state_mutex_);
        if (token_state_.generation != generation) {
            return std::unexpected(std::string(session_expired_message));
        }
        // A token whose lifetime is unknown is only renewed when the cloud refuses it.
        refresh_needed =
            !token_state_.has_access_token ||
            (token_state_.expires_at && *token_state_.expires_at <= Clock::now() + refresh_margin);
        // Read under the same lock as the expiry, so it names exactly the token that was judged;
        // refresh_outcome compares it to see whether that token has been replaced since.
        revision = token_state_.token_revision;
    }
    if (!refresh_needed) {
        return TokenGrant{generation, revision};
    }
    // The token state lock is released by now, as it must be: the refresh takes the same mutex
    // itself.
    return refresh_access_token(generation, revision);
}

// token_revision is the revision the caller found unusable. The gate is held for the whole
// refresh, so callers queue: if two arrive with revision 4, the first installs revision 5 and the
// second is granted 5 without a request.
TokenResult CloudSession::refresh_access_token(std::uint64_t generation,
                                               std::uint64_t token_revision) {
    std::lock_guard gate(refresh_gate_mutex_);
    // The sign-in may have ended while this caller waited for the gate.
    if (auto current = ensure_current(generation); !current) {
        return std::unexpected(current.error());
    }
    // A burst of callers whose token just failed gets the same answer without new requests.
    if (refresh_gate_.failure && refresh_gate_.generation == generation &&
        refresh_gate_.token_revision == token_revision &&
        Clock::now() - refresh_gate_.failed_at < failure_memory) {
        return std::unexpected(*refresh_gate_.failure);
    }
    TokenResult outcome = refresh_outcome(generation, token_revision);
    if (outcome) {
        refresh_gate_.failure.reset();
    } else {
        // The generation and revision are kept with the error, so it is not repeated to a caller
        // from another sign-in or with a newer token.
        refresh_gate_ = {Clock::now(), generation, token_revision, outcome.error()};
    }
    return outcome;
}

// The cache has two levels: an empty outer optional means the store has not been read, an empty
// inner one means it was read and held no token. A failed read leaves the outer one empty, so the
// next call tries the store again.
std::expected<std::optional<std::string>, std::string> CloudSession::load_refresh_token() {
    std::lock_guard lock(refresh_token_cache_mutex_);
    if (!refresh_token_cache_) {
        auto stored = read_refresh_token();
        if (!stored) {
            return std::unexpected(stored.error());
        }
        refresh_token_cache_ = *stored;
    }
    return *refresh_token_cache_;
}

// Runs with the refresh gate held and makes at most three requests. A time-out ends it at once;
// other failures are retried, apart from a refused refresh token that has no newer one to replace
// it.
TokenResult CloudSession::refresh_outcome(std::uint64_t generation, std::uint64_t token_revision) {
    const auto expired = [] { return std::unexpected(std::string(session_expired_message)); };
    if (!ensure_current(generation)) {
        return expired();
    }
    {
        std::lock_guard lock(token_state_mutex_);
        if (token_state_.generation != generation) {
            return expired();
        }
        // Another caller refreshed while this one waited for the gate.
        if (token_state_.token_revision != token_revision && token_state_.has_access_token) {
            return TokenGrant{generation, token_state_.token_revision};
        }
    }
    auto loaded = load_refresh_token();
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    if (!*loaded) {
        return expired();
    }
    // Checked after the stored token, so a session with no refresh token reports expiry even when
    // no client is configured.
    if (!device_authorization_) {
        return std::unexpected(std::string(authentication_not_configured_message));
    }
    std::string token_in_use = **loaded;
    bool adopted = false;
    for (int attempt = 1;; ++attempt) {
        // A fourth round comes about only when the third request was refused and a newer stored
        // token was adopted, since that path continues without the check for the last attempt.
        if (attempt > 3) {
            return std::unexpected(std::string(token_refresh_failed_message));
        }
        if (!ensure_current(generation)) {
            return expired();
        }
        // The worker gets copies of the client and token, because its request may still be running
        // after the time limit has passed and this function has returned.
        const auto client = *device_authorization_;
        auto reply = on_cloud_io_within<std::expected<TokenSet, DeviceAuthorizationError>>(
            refresh_time_limit, [client, token_in_use] {
                return orsolt::api::refresh_token_grant(client, token_in_use);
            });
        if (!reply) {
            return std::unexpected(std::string(token_refresh_timed_out_message));
        }
        if (reply->has_value()) {
            if (auto installed = install_token_set(generation, **reply); !installed) {
                return std::unexpected(installed.error());
            }
            std::lock_guard lock(token_state_mutex_);
            return TokenGrant{generation, token_state_.token_revision};
        }
        const DeviceAuthorizationError& failure = reply->error();
        // In OAuth, invalid_grant means the refresh token itself was refused, so sending the same
        // one again would not help.
        if (failure.kind == DeviceAuthorizationError::Kind::server &&
            failure.detail == "invalid_grant") {
            // Another program of this user may have stored a newer token: try that one once.
            std::optional<std::string> stored;
            {
                std::lock_guard lock(refresh_token_cache_mutex_);
                auto read = read_refresh_token();
                if (!read) {
                    return std::unexpected(read.error());
                }
                // The cache takes the value just read, even an empty one, so later refreshes do
                // not start from the refused token.
                refresh_token_cache_ = *read;
                stored = *read;
            }
            // Gives up when the store holds nothing, holds the same refused token, or a stored
            // token has already been adopted once.
            if (!stored || *stored == token_in_use || adopted) {
                return expired();
            }
            token_in_use = *stored;
            adopted = true;
            continue;
        }
        if (attempt == 3) {
            return std::unexpected(device_authorization_error_text(failure));
        }
        // The pause grows with the attempt: one unit after the first failure, two after the
        // second. Callers queued at the gate wait through it too.
        std::this_thread::sleep_for(refresh_retry_pause * attempt);
    }
}

// Holds the token state lock throughout, so sign_out, which needs the same lock, clears the tokens
// either before or after a complete installation, never halfway through.
SessionResult CloudSession::install_token_set(std::uint64_t generation, const TokenSet& token_set) {
    std::lock_guard lock(token_state_mutex_);
    if (auto current = ensure_current(generation); !current) {
        return current;
    }
    {
        // The cache is filled before the store is tried, so the new refresh token is at hand even
        // if storing it fails.
        std::lock_guard cache(refresh_token_cache_mutex_);
        refresh_token_cache_ = std::optional<std::string>(token_set.refresh_token);
    }
    // A store that cannot keep the token leaves it usable in memory for this run.
    if (!credential_store_failed_.load()) {
        if (auto stored = store_refresh_token(token_set.refresh_token); !stored) {
            telemetry::module_logger(cloud_session_log_target)
                ->warn("Could not store the refresh token securely: {}", stored.error());
            // With the flag set, later installations skip the store, so a broken store is not
            // tried and logged again at each refresh.
            credential_store_failed_.store(true);
        }
    }
    api_client_->set_access_token(token_set.access_token);
    // invalidate takes no lock and can run between the first check and this one; the access token
    // just set is then withdrawn.
    if (auto current = ensure_current(generation); !current) {
        api_client_->clear_access_token();
        return current;
    }
    token_state_.has_access_token = true;
    token_state_.generation = generation;
    // With no lifetime in the reply the expiry stays empty, and the previous token's expiry must
    // not linger.
    token_state_.expires_at.reset();
    if (token_set.expires_in) {
        token_state_.expires_at = Clock::now() + std::chrono::seconds(*token_set.expires_in);
    }
    // Tells callers waiting at the gate that the token they found unusable has been replaced.
    ++token_state_.token_revision;
    // A sign-in that ended meanwhile has ended the worker's generation too: its token is dropped.
    if (worker_authorization_) {
        worker_authorization_->publish(worker_generation_, token_set.access_token,
                                       token_state_.expires_at);
    }
    return {};
}

// Takes no mutex, so it need not wait for a running refresh, which notices the change at its next
// ensure_current. Returns the new generation: called at 7, it gives 8, the number sign_out then
// expects.
std::uint64_t CloudSession::invalidate() {
    enabled_.store(false);
    if (worker_authorization_) {
        worker_authorization_->end(worker_generation_);
    }
    return authorization_generation_.fetch_add(1) + 1;
}

SessionResult CloudSession::sign_out(std::uint64_t generation) {
    std::lock_guard lock(token_state_mutex_);
    // If the generation has moved on, the tokens may belong to a later sign-in, so they are left
    // alone and the call counts as a success.
    if (authorization_generation_.load() != generation) {
        return {};
    }
    // The cloud is told the sign-in ended; its answer, or none, changes nothing here.
    const auto client = *api_client_;
    on_cloud_io_within<bool>(sign_out_notice_limit,
                             [client] { return client.connection().has_value(); });
    api_client_->clear_access_token();
    token_state_.has_access_token = false;
    token_state_.expires_at.reset();
    // Comes last because it can fail: the tokens in memory are gone by then, and the error
    // concerns only the stored copy.
    return remove_stored_refresh_token();
}

SessionResult CloudSession::remove_stored_refresh_token() {
    {
        std::lock_guard cache(refresh_token_cache_mutex_);
        // Records that no token exists, rather than that the store is unread. load_refresh_token
        // then finds none without reading the store, even if the removal below fails.
        refresh_token_cache_ = std::optional<std::string>();
    }
    return remove_refresh_token();
}

// Reads the store itself and leaves the cache alone; callers hold refresh_token_cache_mutex_ and
// update the cache with the result. A read that finds no token is a success with an empty
// optional, not an error.
std::expected<std::optional<std::string>, std::string> CloudSession::read_refresh_token() const {
    auto read = platform::read_credential(credential_entry(credential_account_));
    if (!read) {
        return std::unexpected("Could not read the system credential store: " +
                               credential_store_error_text(std::move(read.error())));
    }
    return *read;
}

// An error here does not fail a refresh: install_token_set logs it and goes on with the token in
// memory.
SessionResult CloudSession::store_refresh_token(const std::string& token) const {
    auto stored = platform::store_credential(credential_entry(credential_account_), token,
                                             credential_comment);
    if (!stored) {
        return std::unexpected(credential_store_error_text(std::move(stored.error())));
    }
    return {};
}

SessionResult CloudSession::remove_refresh_token() const {
    auto removed = platform::remove_credential(credential_entry(credential_account_));
    if (!removed) {
        return std::unexpected("Could not remove the refresh token: " +
                               credential_store_error_text(std::move(removed.error())));
    }
    return {};
}

}  // namespace kelvanor::desk
