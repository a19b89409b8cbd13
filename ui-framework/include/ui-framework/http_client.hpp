#pragma once
// The HTTP client the application installs for the views' fetches (pictures named by a web
// address, say): two blocking clients that differ only in whether they follow redirects. Its
// requests block, so they are made off the UI thread; the client is taken from the app on the
// UI thread and handed to the work that uses it.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kui {

class App;

struct HttpResponse {
    long status = 0;
    // Header names in lower case, as the final answer gave them.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
};

// What a caller may bound its own request by: `abandon` is asked while the request runs and
// ends it once true; a body longer than `byte_limit` ends it unread.
struct HttpRequestBounds {
    std::function<bool()> abandon{};
    std::optional<std::size_t> byte_limit{};
};

using HttpResult = std::expected<HttpResponse, std::string>;

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // One GET, blocking until it is answered or fails; never on the UI thread.
    virtual HttpResult get(const std::string& url, const HttpRequestBounds& bounds) const = 0;
};

// The framework's error for a request made while the application installed no client.
inline constexpr const char* missing_http_client_message = "No HTTP client is installed.";

// The pair: `following` follows redirects, `direct` answers with the redirect itself.
class UiHttpClient {
  public:
    UiHttpClient() = default;
    UiHttpClient(std::shared_ptr<const HttpClient> following,
                 std::shared_ptr<const HttpClient> direct)
        : following_(std::move(following)), direct_(std::move(direct)) {}

    bool installed() const { return following_ && direct_; }
    HttpResult get(const std::string& url, bool follow_redirects,
                   const HttpRequestBounds& bounds = {}) const;

  private:
    std::shared_ptr<const HttpClient> following_;
    std::shared_ptr<const HttpClient> direct_;
};

void install_ui_http_client(App& app, UiHttpClient client);
// The installed client; one without clients, whose requests fail, when none was installed.
UiHttpClient ui_http_client(const App& app);

}  // namespace kui
