#pragma once

// One HTTP exchange of the worker with a device or the cloud, on libcurl: a
// fresh connection per exchange (none is kept for reuse), redirects never
// followed (a 3xx answer is the answer), a connect time limit and a limit on
// the whole exchange, and the answer handed to a receiver as it arrives: its
// head once, then its body piece by piece (after gzip decoding where the
// client asks for it). The receiver may stop the exchange with its own error
// at any point; nothing of the request (a bearer token in its headers
// included) ever reaches a log or an error text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker::transfer {

struct HttpClientSettings {
    std::string user_agent;
    std::chrono::milliseconds connect_timeout{3000};
    // The whole exchange, from connecting to the end of the body, when the
    // exchange sets no limit of its own.
    std::chrono::milliseconds default_timeout{15'000};
    bool ignore_proxies = true;
    // Sends "accept-encoding: gzip" and decodes a gzip body before it is handed on.
    bool decode_gzip = true;
    // Certificate authorities to trust in place of the system's, as a PEM file.
    std::optional<std::filesystem::path> ca_file{};
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpHead {
    long status = 0;
    HttpHeaders headers{};  // names lower-cased, in the order received
    // The exact body length a plain (not content-encoded) answer announces.
    std::optional<std::uint64_t> body_length{};

    // The first value under the name (lower case), without the blanks before it.
    const std::string* first(std::string_view name) const;
};

struct HttpExchange {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers{};  // sent in this order after the client's own
    std::optional<std::string> body{};
    std::optional<std::chrono::milliseconds> timeout{};
};

// What receives an answer. A returned error stops the exchange at once and
// becomes its outcome.
class HttpReceiver {
  public:
    virtual ~HttpReceiver() = default;
    virtual std::optional<application::ApplicationError> on_head(const HttpHead& head) = 0;
    virtual std::optional<application::ApplicationError> on_data(
        std::span<const std::uint8_t> bytes) = 0;
};

// Why an exchange failed: the receiver's error, or the transport's failure
// (with whether it was the time limit that ended it, and whether the head had
// arrived before it).
struct ExchangeFailure {
    std::optional<application::ApplicationError> refused{};
    bool timed_out = false;
    bool head_received = false;
};

class HttpClient {
  public:
    explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

    std::expected<void, ExchangeFailure> perform(const HttpExchange& exchange,
                                                 HttpReceiver& receiver) const;

    const HttpClientSettings& settings() const { return settings_; }

  private:
    HttpClientSettings settings_;
};

// A client from the settings; false when the HTTP library cannot start.
std::expected<HttpClient, std::monostate> build_http_client(HttpClientSettings settings);

// Collects a whole body under a byte cap, counted after decoding: an
// announced length above the cap is refused before anything is read, and the
// piece that would pass it is refused as it arrives (exactly the cap is
// accepted). The head goes to `check_head` first, which may refuse it.
class LimitedBody : public HttpReceiver {
  public:
    LimitedBody(std::uint64_t limit, application::ApplicationError over_limit)
        : limit_(limit), over_limit_(std::move(over_limit)) {}

    std::optional<application::ApplicationError> on_head(const HttpHead& head) override;
    std::optional<application::ApplicationError> on_data(
        std::span<const std::uint8_t> bytes) override;

    // Checks the head before the length; the default accepts every head.
    virtual std::optional<application::ApplicationError> check_head(const HttpHead&) {
        return std::nullopt;
    }

    const HttpHead& head() const { return head_; }
    std::string& body() { return body_; }

  private:
    std::uint64_t limit_;
    application::ApplicationError over_limit_;
    HttpHead head_{};
    std::string body_{};
};

// An unsigned 64-bit decimal number of visible ASCII: an optional leading
// plus sign, then digits only, without overflow.
std::optional<std::uint64_t> read_unsigned_decimal(std::string_view text);

// True when every character is visible ASCII (0x20 to 0x7E) or a tab.
bool is_visible_text(std::string_view text);

}  // namespace kelvanor::worker::transfer
