#include "orsolt-api-client/http_client.hpp"

#include <curl/curl.h>

#include <mutex>

namespace orsolt::api {
namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

CURLcode initialise_curl_once() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct Body {
    std::string text;
    std::size_t limit = 0;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<Body*>(target);
    const std::size_t bytes = size * count;
    if (body->text.size() + bytes > body->limit) {
        return 0;  // ends the transfer: larger than any answer we accept
    }
    body->text.append(data, bytes);
    return bytes;
}

std::string encoded(CURL* curl, const FormFields& fields) {
    std::string form;
    for (const auto& [name, value] : fields) {
        char* key = curl_easy_escape(curl, name.c_str(), static_cast<int>(name.size()));
        char* text = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
        if (!form.empty()) {
            form += '&';
        }
        form += std::string(key ? key : "") + "=" + (text ? text : "");
        curl_free(key);
        curl_free(text);
    }
    return form;
}

}  // namespace

HttpClientSettings http_client_builder() {
    return HttpClientSettings{};
}

std::expected<std::shared_ptr<const HttpClient>, std::string> build_http_client(
    HttpClientSettings settings) {
    if (const CURLcode started = initialise_curl_once(); started != CURLE_OK) {
        return std::unexpected(curl_easy_strerror(started));
    }
    return std::make_shared<const HttpClient>(std::move(settings));
}

std::expected<HttpResponse, std::string> HttpClient::post_form(const std::string& url,
                                                               const FormFields& fields) const {
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected("the HTTP client could not start a request");
    }
    const std::string form = encoded(curl.get(), fields);
    HeaderList headers(curl_slist_append(nullptr, "Accept: application/json"), curl_slist_free_all);
    Body body{.text = {}, .limit = settings_.response_limit};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, settings_.user_agent.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(settings_.request_timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    if (const CURLcode done = curl_easy_perform(curl.get()); done != CURLE_OK) {
        return std::unexpected(curl_easy_strerror(done));
    }
    HttpResponse response;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.text);
    return response;
}

}  // namespace orsolt::api
