/*
 * Sends a GET through one of two clients, chosen by whether redirects are followed, and keeps the
 * UiHttpClient as an app global.
 */
#include "ui-framework/http_client.hpp"

#include "ui-framework/app.hpp"

namespace kui {

HttpResult UiHttpClient::get(const std::string& url, bool follow_redirects,
                             const HttpRequestBounds& bounds) const {
    const auto& client = follow_redirects ? following_ : direct_;
    if (!client)
        return std::unexpected(std::string(missing_http_client_message));
    return client->get(url, bounds);
}

void install_ui_http_client(App& app, UiHttpClient client) {
    app.set_global(std::move(client));
}

// With none installed, the caller gets a default-constructed client rather than a null.
UiHttpClient ui_http_client(const App& app) {
    const auto* client = app.try_global<UiHttpClient>();
    return client ? *client : UiHttpClient{};
}

}  // namespace kui
