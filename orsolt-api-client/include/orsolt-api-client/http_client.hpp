#pragma once

// The cloud API client's HTTP client: one set of common settings that every
// cloud request shares (a connect time limit, a limit on each wait for reply
// bytes but none on the whole transfer, its user agent, no redirects, http
// and https only, the certificate authorities it trusts), built into a
// client that sends requests and posts forms. Header values marked sensitive
// never reach its trace: the trace shows their names only.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orsolt-api-client/transport_error.hpp"

namespace orsolt::api {

struct HttpClientSettings {
    std::string user_agent = "Kelvanor";
    std::chrono::milliseconds connect_timeout{10'000};
    // Each wait for request or reply bytes; restarts whenever bytes move.
    std::chrono::milliseconds read_timeout{60'000};
    std::size_t response_limit = std::size_t{64} << 20;  // bytes of a response body
    // Certificate authorities to trust in place of the system's, as a PEM file.
    std::optional<std::filesystem::path> ca_file{};
    // Receives the exchange's trace line by line, sensitive values blanked.
    std::function<void(std::string_view)> trace;
    // Speaks HTTP/1.1 only, never offering a later version to a server that has one.
    bool http1_only = false;
};

enum class HttpMethod { get, post, put, patch, del };

// "GET", "POST", "PUT", "PATCH", "DELETE".
std::string_view method_text(HttpMethod method);

struct HttpHeader {
    std::string name{};
    std::string value{};
    bool sensitive = false;  // never traced, never part of an error text
};

// A body streamed in place of a whole one: exactly `size` bytes, asked for in
// pieces of at most 64 KiB; `read` fills the buffer and answers how many bytes
// it wrote, or nothing to abort the request.
struct HttpBodySource {
    std::uint64_t size = 0;
    std::function<std::optional<std::size_t>(char* buffer, std::size_t capacity)> read{};
};

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    // Any other method token, sent in place of `method` when not empty (a storage address may
    // name a method of its own).
    std::string method_token{};
    std::string url{};
    std::vector<HttpHeader> headers{};
    std::optional<std::string> body{};
    std::optional<HttpBodySource> body_source{};
    // Asked every 50 ms while the request is in flight; true abandons it.
    std::function<bool()> abandon{};
    // Takes the reply body piece by piece as it arrives, in place of collecting it, so that its
    // size is not bounded by memory (nor by `response_limit`); answering false aborts the
    // request. The body of a 4xx or 5xx reply is still collected, as the error's own.
    std::function<bool(std::string_view piece)> body_sink{};
};

struct HttpResponse {
    long status = 0;
    std::string url{};
    std::optional<std::string> content_type{};
    std::optional<std::string> retry_after{};
    std::optional<std::string> etag{};  // what storage names an uploaded part by
    std::string body{};                 // empty when a body sink took it
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

    // Sends the request and returns the status, head and whole body of any
    // HTTP answer. A header name that is not an HTTP token, or a value
    // holding a line break or another control character (a tab aside), is
    // refused before anything is sent.
    std::expected<HttpResponse, TransportError> send(const HttpRequest& request) const;

    // Posts the fields as application/x-www-form-urlencoded; the transfer's
    // own failure is its error's message. `abandon`, when
    // given, is asked as the request's own is.
    std::expected<HttpResponse, std::string> post_form(const std::string& url,
                                                       const FormFields& fields,
                                                       std::function<bool()> abandon = {}) const;

    const HttpClientSettings& settings() const { return settings_; }

  private:
    HttpClientSettings settings_;
};

// The common settings of every cloud request: connect within 10 s, each read
// within 60 s, no limit on the whole request.
HttpClientSettings cloud_http_client_builder();

// A client from the settings; the HTTP library's text when it cannot start.
std::expected<std::shared_ptr<const HttpClient>, std::string> build_http_client(
    HttpClientSettings settings);

// True when the value may be sent as a header value: no byte below 32 but
// the tab, and no 127.
bool is_valid_header_value(std::string_view value);

// True when the name is an HTTP token: letters, digits and !#$%&'*+-.^_`|~,
// at least one of them.
bool is_valid_header_name(std::string_view name);

// True when the text may be sent as a request method: an HTTP token, as a header name is.
bool is_valid_method_token(std::string_view method);

}  // namespace orsolt::api
