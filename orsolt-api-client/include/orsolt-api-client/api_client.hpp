#pragma once

// The client of the cloud REST API. Every call goes through one send path:
// the bearer token of the shared token slot, the idempotency key, the path
// resolved below the API base URL, and a bounded retry rule (GET and DELETE
// requests, and those with an idempotency key, are tried at most four times
// on connect failures, time-outs and the statuses 429, 502, 503 and 504).
// The client keeps nothing between calls but the token; any number of calls
// may run at once on the callers' own threads.

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/api_url.hpp"
#include "orsolt-api-client/http_client.hpp"

namespace orsolt::api {

using kelvanor::application::Json;

struct RequestDescription {
    HttpMethod method = HttpMethod::get;
    std::string path{};  // relative to the base URL; leading slashes are ignored
    QueryPairs query{};
    std::optional<Json> body{};
    std::optional<std::string> idempotency_key{};
};

// The current access token, shared by every holder of the client.
class TokenSlot {
  public:
    void set(std::string token);
    void clear();
    std::optional<std::string> copy() const;

  private:
    mutable std::shared_mutex mutex_;
    std::optional<std::string> token_;
};

class ApiClient {
  public:
    // Parses the base URL (a slash is appended to a path that lacks one) and
    // builds the HTTP client from the settings; the token slot starts empty.
    static std::expected<ApiClient, ApiError> create(std::string_view base_url,
                                                     HttpClientSettings settings);

    void set_access_token(std::string token) const { token_slot_->set(std::move(token)); }
    void clear_access_token() const { token_slot_->clear(); }

    // Returns the last reply whatever its status. Fails without sending when
    // there is no token or the path does not resolve.
    std::expected<HttpResponse, ApiError> send_with_retry(const RequestDescription& request) const;

    const std::string& base_url() const { return base_url_; }

  private:
    ApiClient(std::string base_url, std::shared_ptr<const HttpClient> http)
        : base_url_(std::move(base_url)), http_(std::move(http)) {}

    HttpRequest build_attempt(const RequestDescription& request, const std::string& url,
                              const std::string& token,
                              const std::optional<std::string>& body) const;

    std::string base_url_;
    std::shared_ptr<const HttpClient> http_;
    std::shared_ptr<TokenSlot> token_slot_ = std::make_shared<TokenSlot>();
};

}  // namespace orsolt::api
