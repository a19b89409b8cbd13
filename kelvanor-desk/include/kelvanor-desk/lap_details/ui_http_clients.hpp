#pragma once
// The program's HTTP client for the views: two blocking clients that send the product's name as
// their user agent and give up on a request after 30 seconds, one following redirects as the
// client does by default, the other never following one. Only http and https are spoken, also
// on a redirect.

#include <chrono>
#include <expected>
#include <string>

#include "ui-framework/http_client.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

inline constexpr std::chrono::seconds ui_http_request_timeout{30};

// The pair, or why a client of it could not be built.
std::expected<kui::UiHttpClient, std::string> make_http_clients(const std::string& user_agent);
// At start-up: the pair for "Kelvanor" becomes the UI framework's client; when it cannot be
// built the program goes on without one, and the views' fetches fail.
void install_http_client(kui::App& app);

}  // namespace kelvanor::desk
