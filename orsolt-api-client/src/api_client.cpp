#include "orsolt-api-client/api_client.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "orsolt-api-client/retry_pause_watch.hpp"
#include "orsolt-api-client/retry_rule.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api {
namespace {

bool may_retry(const RequestDescription& request) {
    return request.method == HttpMethod::get || request.method == HttpMethod::del ||
           request.idempotency_key.has_value();
}

// A reply whose body broke off: a success keeps the read failure (the caller would decode a cut
// record); any other status stands as a reply with no body text, judged by its status.
std::expected<HttpResponse, TransportError> reply_with_unreadable_body(TransportError error) {
    if (error.reply_status >= 200 && error.reply_status <= 299) {
        return std::unexpected(std::move(error));
    }
    return HttpResponse{.status = error.reply_status, .url = error.url};
}

bool is_abandoned(const CancelFlag& cancel) {
    return cancel && cancel_flag_is_set(cancel);
}

// What an abandoned call ends with: the HTTP client's own failure for a request it dropped.
TransportError abandoned_request(const std::string& url) {
    return TransportError{.kind = TransportError::Kind::send,
                          .cause = TransportError::Cause::none,
                          .url = url,
                          .cause_details = "the request was abandoned"};
}

// Tells the thread's watch that the call waits, for as long as it waits.
class WatchedPause {
  public:
    WatchedPause() : watch_(retry_pause_watch_of_this_thread()) {
        if (watch_.began) {
            watch_.began();
        }
    }
    ~WatchedPause() {
        if (watch_.ended) {
            watch_.ended();
        }
    }
    WatchedPause(const WatchedPause&) = delete;
    WatchedPause& operator=(const WatchedPause&) = delete;

  private:
    const RetryPauseWatch& watch_;
};

// The pause before the next attempt, ended early once the call is abandoned: the flag is looked
// at as often as a request in flight looks at it. A thread that serves others lets them go on
// meanwhile.
void pause_unless_abandoned(std::chrono::milliseconds pause, const CancelFlag& cancel) {
    const WatchedPause watched;
    constexpr std::chrono::milliseconds step{50};
    const auto end = std::chrono::steady_clock::now() + pause;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (is_abandoned(cancel) || now >= end) {
            return;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, step));
    }
}

}  // namespace

void TokenSlot::set(std::string token) {
    const std::unique_lock lock(mutex_);
    token_ = std::move(token);
}

void TokenSlot::clear() {
    const std::unique_lock lock(mutex_);
    token_.reset();
}

std::optional<std::string> TokenSlot::copy() const {
    const std::shared_lock lock(mutex_);
    return token_;
}

std::expected<ApiClient, ApiError> ApiClient::create(std::string_view base_url,
                                                     HttpClientSettings settings) {
    auto base = api_base_url(base_url);
    if (!base) {
        return std::unexpected(ApiError::invalid_base_url(base.error()));
    }
    auto http = build_http_client(std::move(settings));
    if (!http) {
        return std::unexpected(ApiError::transport_failed(
            TransportError{.kind = TransportError::Kind::builder, .cause_details = http.error()}));
    }
    return ApiClient(std::move(*base), std::move(*http));
}

HttpRequest ApiClient::build_attempt(const RequestDescription& request, const std::string& url,
                                     const std::string& token,
                                     const std::optional<std::string>& body) const {
    HttpRequest attempt{.method = request.method, .url = url, .headers = {}, .body = body};
    attempt.headers.push_back(
        {.name = "Authorization", .value = "Bearer " + token, .sensitive = true});
    if (request.idempotency_key) {
        attempt.headers.push_back({.name = "Idempotency-Key", .value = *request.idempotency_key});
    }
    if (body) {
        attempt.headers.push_back({.name = "Content-Type", .value = "application/json"});
    }
    return attempt;
}

std::expected<HttpResponse, ApiError> ApiClient::send_with_retry(
    const RequestDescription& request) const {
    // One copy serves every attempt: a token set meanwhile affects later calls only.
    const std::optional<std::string> token = token_slot_->copy();
    if (!token) {
        return std::unexpected(ApiError::missing_access_token());
    }
    auto url = resolve_api_url(base_url_, request.path, request.query);
    if (!url) {
        return std::unexpected(ApiError::invalid_base_url(url.error()));
    }
    std::optional<std::string> body;
    if (request.body) {
        body = kelvanor::telemetry::json::write_json(*request.body);
    }
    const bool retryable = may_retry(request);
    const CancelFlag& cancel = request.cancel ? request.cancel : cancel_;
    for (int attempt = 1;; ++attempt) {
        if (is_abandoned(cancel)) {
            return std::unexpected(ApiError::transport_failed(abandoned_request(*url)));
        }
        HttpRequest sent = build_attempt(request, *url, *token, body);
        if (cancel) {
            sent.abandon = [cancel] { return cancel_flag_is_set(cancel); };
        }
        auto reply = http_->send(sent);
        if (!reply && reply.error().reply_status != 0) {
            // A reply came: its body is read by the reply's reader, not sent again.
            reply = reply_with_unreadable_body(std::move(reply.error()));
            if (!reply) {
                return std::unexpected(ApiError::transport_failed(std::move(reply.error())));
            }
        }
        if (!reply) {
            if (retryable && attempt < max_attempts &&
                is_retryable_transport_error(reply.error())) {
                pause_unless_abandoned(backoff_delay(attempt), cancel);
                continue;  // an abandoned call ends at the top of the loop
            }
            return std::unexpected(ApiError::transport_failed(std::move(reply.error())));
        }
        if (retryable && attempt < max_attempts && is_retryable_status(reply->status)) {
            pause_unless_abandoned(retry_delay_for_attempt(*reply, attempt), cancel);
            continue;
        }
        return std::move(*reply);
    }
}

}  // namespace orsolt::api
