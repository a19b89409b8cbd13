/*
 * Fetches web resources for views with libcurl, through one client that follows redirects and one
 * that reports them. Start-up builds the pair and stores it as an app global, which views look up
 * later and may find absent. A request uses a curl handle of its own and collects the body in
 * memory up to a limit. Failures to start or to transfer come back as text.
 */
#include "kelvanor-desk-model/util/ui_http_clients.hpp"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace kelvanor::desk {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

struct Body {
    std::string bytes;
    bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<Body*>(target);
    const std::size_t length = size * count;
    // Checked before the append, so the buffer stays within the limit; a body of exactly the limit
    // is accepted.
    if (body->bytes.size() + length > ui_http_body_limit) {
        body->too_large = true;
        return 0;  // ends the transfer
    }
    body->bytes.append(data, length);
    return length;
}

std::expected<CurlHandle, std::string> new_handle() {
    static std::once_flag once;
    // Global initialisation has to come before the first handle, and call_once makes threads that
    // arrive together wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::unexpected(std::string("The HTTP client could not be started."));
    return curl;
}

struct UiHttpClientsGlobal {
    UiHttpClients clients;
};

}  // namespace

// An HTTP error such as 404 is a response here, with its status and body; the error side is for
// transfers that did not complete.
std::expected<UiHttpResponse, std::string> UiHttpClient::get(const std::string& url) const {
    auto curl = new_handle();
    if (!curl)
        return std::unexpected(curl.error());
    CURL* handle = curl->get();
    Body body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent_.c_str());
    // Keeps curl from using signals for timeouts, which matters in a program with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Other schemes that curl may support, such as file, are refused both for the address itself
    // and for a redirect's target.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
    // This limit covers the whole transfer, including the time spent on redirects.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(ui_http_request_timeout).count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(handle);
    // Asked before the result code, because stopping in append_body also makes curl report a write
    // error, which would hide the real reason.
    if (body.too_large)
        return std::unexpected(std::string("The resource is larger than 32 MiB."));
    if (code != CURLE_OK)
        return std::unexpected(std::string(curl_easy_strerror(code)));
    UiHttpResponse response{.status = 0, .body = std::move(body.bytes), .location = {}};
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    char* location = nullptr;
    // Curl sets this address when a redirect was not followed. The text belongs to the handle, so
    // it is copied before the handle is freed.
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        response.location = location;
    return response;
}

std::expected<UiHttpResponse, std::string> UiHttpClients::get(const std::string& url,
                                                              bool follow_redirects) const {
    const auto& client = follow_redirects ? following : direct;
    if (!client)
        return std::unexpected(std::string("No HTTP client is installed."));
    return client->get(url);
}

std::expected<UiHttpClients, std::string> make_http_clients(const std::string& user_agent) {
    // Both clients are tried once here, so a library that cannot start fails at start-up.
    if (auto started = new_handle(); !started)
        return std::unexpected(started.error());
    return UiHttpClients{.following = std::make_shared<const UiHttpClient>(user_agent, true),
                         .direct = std::make_shared<const UiHttpClient>(user_agent, false)};
}

// A failure is logged and leaves the global unset; the program goes on and ui_http_clients returns
// null.
void install_ui_http_clients(kui::App& app, const std::string& user_agent) {
    auto clients = make_http_clients(user_agent);
    if (!clients) {
        spdlog::warn("Views have no HTTP client: {}", clients.error());
        return;
    }
    app.set_global(UiHttpClientsGlobal{std::move(*clients)});
}

// The pointer refers into the app's global, so it is borrowed and null when nothing was installed.
const UiHttpClients* ui_http_clients(const kui::App& app) {
    const auto* global = app.try_global<UiHttpClientsGlobal>();
    return global ? &global->clients : nullptr;
}

}  // namespace kelvanor::desk
