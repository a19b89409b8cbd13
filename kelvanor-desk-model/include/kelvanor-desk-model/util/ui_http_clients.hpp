#pragma once
// The HTTP clients through which views fetch resources by URL (images named by an address):
// a pair of blocking clients that differ only in redirects, the following one taking the
// library's default policy and the direct one never following a redirect. Both send the
// product's user agent and give up after 30 seconds. Requests block: callers run them off the
// UI thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::seconds ui_http_request_timeout{30};
// A resource for a view larger than this is refused rather than held in memory.
inline constexpr std::size_t ui_http_body_limit = 33'554'432;

struct UiHttpResponse {
    long status = 0;
    std::string body;
    // The Location of a redirect the client did not follow; empty otherwise.
    std::string location;
};

class UiHttpClient {
  public:
    UiHttpClient(std::string user_agent, bool follow_redirects)
        : user_agent_(std::move(user_agent)), follow_redirects_(follow_redirects) {}
    // Any HTTP answer is a response; the transfer's own failure is the library's text.
    std::expected<UiHttpResponse, std::string> get(const std::string& url) const;
    bool follows_redirects() const { return follow_redirects_; }

  private:
    std::string user_agent_;
    bool follow_redirects_ = true;
};

struct UiHttpClients {
    std::shared_ptr<const UiHttpClient> following;
    std::shared_ptr<const UiHttpClient> direct;
    // To the following client when asked to follow redirects, else to the direct one.
    std::expected<UiHttpResponse, std::string> get(const std::string& url,
                                                   bool follow_redirects) const;
};

// The pair, or the first error of building a client.
std::expected<UiHttpClients, std::string> make_http_clients(const std::string& user_agent);

// At start-up: the pair as the app's HTTP client; when it cannot be built none is installed
// (the failure is logged) and views have no HTTP client.
void install_ui_http_clients(kui::App& app, const std::string& user_agent);
const UiHttpClients* ui_http_clients(const kui::App& app);

}  // namespace kelvanor::desk
