/*
 * Builds two curl-backed HTTP clients, one that follows redirects and one that does not, and
 * installs them in the app. Each client keeps a configured handle as a template; a request
 * duplicates it, adds its URL and callbacks, and blocks until the transfer ends. The callbacks
 * share one Transfer on the request's stack, which gathers headers and body. Failures come back as
 * text, while an HTTP error status such as 404 is an ordinary response.
 */
#include "kelvanor-desk/lap_details/ui_http_clients.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// libcurl's global setup must come before its handles are used; build_client holds the one
// instance as a static, so this runs once, ahead of the first handle.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// What one request gathers while it runs.
struct Transfer {
    const kui::HttpRequestBounds* bounds = nullptr;
    kui::HttpResponse response{};
    bool over_limit = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // No limit means a body of any size. The check comes before the append, so the body never
    // exceeds the limit: with 100 allowed and 90 held, 10 more bytes are kept but 11 end the
    // transfer.
    const auto& limit = transfer->bounds->byte_limit;
    if (limit && transfer->response.body.size() + bytes > *limit) {
        transfer->over_limit = true;
        return 0;  // ends the transfer
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for a negative char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// curl calls this once per header line, line end included. "Content-Type: text/html" is stored as
// "content-type" and "text/html"; a line without a colon, such as the blank last one, adds
// nothing. A repeated name gets an entry for each line.
std::size_t keep_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/"))
        headers.clear();  // a redirect's headers are not the final answer's
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.remove_suffix(1);
        headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which get turns into its own
// message.
int check_abandon(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->bounds->abandon && transfer->bounds->abandon() ? 1 : 0;
}

// A client is its configured handle: each request runs on a copy of it, so that requests from
// several threads never share one.
class CurlHttpClient final : public kui::HttpClient {
  public:
    explicit CurlHttpClient(Easy configured) : configured_(std::move(configured)) {}

    kui::HttpResult get(const std::string& url,
                        const kui::HttpRequestBounds& bounds) const override {
        const Easy curl(curl_easy_duphandle(configured_.get()), curl_easy_cleanup);
        if (!curl)
            return std::unexpected(std::string("the HTTP client could not start a request"));
        // The callbacks reach this object through raw pointers, which works because
        // curl_easy_perform returns before it goes out of scope.
        Transfer transfer{.bounds = &bounds};
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, keep_header);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
        // Progress callbacks are off by default; without this line check_abandon would not be
        // called.
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, check_abandon);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
        const CURLcode code = curl_easy_perform(curl.get());
        // Tested before the code, since a stop in keep_body reaches curl only as a general write
        // error.
        if (transfer.over_limit)
            return std::unexpected(
                fmt::format("the answer is larger than {} bytes", *bounds.byte_limit));
        if (code == CURLE_ABORTED_BY_CALLBACK)
            return std::unexpected(std::string("the request was given up"));
        if (code != CURLE_OK)
            return std::unexpected(std::string(curl_easy_strerror(code)));
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &transfer.response.status);
        return std::move(transfer.response);
    }

  private:
    Easy configured_;
};

std::expected<std::shared_ptr<const kui::HttpClient>, std::string> build_client(
    const std::string& user_agent, bool follow_redirects) {
    static const CurlGlobal global;
    Easy curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return std::unexpected(std::string("the HTTP client could not be built"));
    const long timeout_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(ui_http_request_timeout).count();
    // All options are set before the loop looks at the codes, and the first failure in list order
    // is reported. curl copies string options, so user_agent need not outlive this call.
    for (const CURLcode code : {
             curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, user_agent.c_str()),
             curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms),
             curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L),
             curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https"),
             curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
             curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L),
             curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L),
         })
        if (code != CURLE_OK)
            return std::unexpected(
                fmt::format("the HTTP client could not be built: {}", curl_easy_strerror(code)));
    return std::make_shared<const CurlHttpClient>(std::move(curl));
}

}  // namespace

std::expected<kui::UiHttpClient, std::string> make_http_clients(const std::string& user_agent) {
    auto following = build_client(user_agent, true);
    if (!following)
        return std::unexpected(std::move(following.error()));
    auto direct = build_client(user_agent, false);
    if (!direct)
        return std::unexpected(std::move(direct.error()));
    return kui::UiHttpClient(std::move(*following), std::move(*direct));
}

// If either client cannot be built, nothing is installed.
void install_http_client(kui::App& app) {
    if (auto clients = make_http_clients("Kelvanor"))
        kui::install_ui_http_client(app, std::move(*clients));
}

}  // namespace kelvanor::desk
