#pragma once

// The cloud API client's HTTP client: one set of common settings that every
// cloud request shares (connect and total time limits, its user agent, no
// redirects, http and https only), built into a client that posts forms.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orsolt::api {

struct HttpClientSettings {
    std::string user_agent = "Kelvanor";
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{30'000};
    std::size_t response_limit = 1'048'576;  // bytes of a response body
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

    // Posts the fields as application/x-www-form-urlencoded and returns the
    // status and body of any HTTP answer; the transfer's own failure (no
    // connection, a time limit, a body over the limit) is the error text.
    std::expected<HttpResponse, std::string> post_form(const std::string& url,
                                                       const FormFields& fields) const;

    const HttpClientSettings& settings() const { return settings_; }

  private:
    HttpClientSettings settings_;
};

// The common builder settings of every cloud request.
HttpClientSettings http_client_builder();

// A client from the settings; the HTTP library's text when it cannot start.
std::expected<std::shared_ptr<const HttpClient>, std::string> build_http_client(
    HttpClientSettings settings);

}  // namespace orsolt::api
