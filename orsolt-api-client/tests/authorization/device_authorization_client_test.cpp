/*
 * Checks how DeviceAuthorizationClient derives its two endpoints from a sign-in base, which bases
 * it refuses and with what words, and what its HTTP client really sends. The first two tests need
 * no network. The last one posts a form to OneShotServer, a plain socket server on its own thread,
 * and compares the raw request text.
 */
#include "orsolt-api-client/device_authorization_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace orsolt::api {
namespace {

struct Case {
    const char* base;
    const char* device_authorization;
    const char* token;
};

TEST(DeviceAuthorizationClient, ResolvesBothEndpointsAgainstTheSignInBase) {
    // The rows differ in what the base ends with. A trailing slash keeps "desktop-auth" as a
    // folder, and without one it is replaced as the last segment. Query and fragment are dropped,
    // port 8443 stays, port 80 goes as the default of http, and scheme and host come out in lower
    // case.
    const Case cases[] = {
        {"https://api.example.com/desktop-auth/",
         "https://api.example.com/desktop-auth/user_management/authorize/device",
         "https://api.example.com/desktop-auth/user_management/authenticate"},
        {"https://api.example.com:8443/desktop-auth/?x=1#top",
         "https://api.example.com:8443/desktop-auth/user_management/authorize/device",
         "https://api.example.com:8443/desktop-auth/user_management/authenticate"},
        {"https://api.example.com/desktop-auth",
         "https://api.example.com/user_management/authorize/device",
         "https://api.example.com/user_management/authenticate"},
        {"HTTP://API.example.com:80", "http://api.example.com/user_management/authorize/device",
         "http://api.example.com/user_management/authenticate"},
    };
    for (const Case& c : cases) {
        auto client = DeviceAuthorizationClient::create("kelvanor-desktop", c.base);
        ASSERT_TRUE(client.has_value()) << c.base << ": " << client.error().text();
        EXPECT_EQ(client->client_id, "kelvanor-desktop");
        EXPECT_EQ(serialize_url(client->device_authorization_url), c.device_authorization)
            << c.base;
        EXPECT_EQ(serialize_url(client->token_url), c.token) << c.base;
        EXPECT_NE(client->http_client, nullptr);
    }
    // An empty client id is no error at this point; it is kept as given.
    EXPECT_EQ(DeviceAuthorizationClient::create("", "https://a.example/")->client_id, "");
}

TEST(DeviceAuthorizationClient, ABaseThatIsNoAbsoluteUrlIsAnInvalidEndpoint) {
    // None of these has a scheme, so each is a relative reference with nothing to resolve it
    // against.
    for (const char* base : {"", "desktop-auth/", "/desktop-auth/"}) {
        auto client = DeviceAuthorizationClient::create("id", base);
        ASSERT_FALSE(client.has_value()) << base;
        EXPECT_EQ(client.error().kind, DeviceAuthorizationError::Kind::invalid_endpoint);
        EXPECT_EQ(client.error().text(),
                  "invalid authorization endpoint: relative URL without a base")
            << base;
    }
    // A base with an opaque path has no folder to resolve the endpoints in.
    EXPECT_EQ(DeviceAuthorizationClient::create("id", "mailto:auth").error().text(),
              "invalid authorization endpoint: relative URL with a cannot-be-a-base base");
    EXPECT_EQ((DeviceAuthorizationError{.kind = DeviceAuthorizationError::Kind::request_failed,
                                        .detail = "x"})
                  .text(),
              "authorization request failed: x");
}

// One HTTP exchange on the loopback: records the request and answers with a fixed body.
class OneShotServer {
  public:
    // The address leaves the port at 0, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    OneShotServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotServer() {
        ::shutdown(listener_, SHUT_RDWR);  // an accept still waiting returns
        // The thread is no longer joinable once request() has joined it, and a second join would
        // throw.
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    int port() const { return port_; }
    // Waits for the exchange to end.
    std::string request() {
        // The server thread writes request_ without a lock, and the join puts those writes before
        // this read. It can be called once for each server, and blocks until a client has
        // connected and been answered.
        thread_.join();
        return request_;
    }

  private:
    void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        char buffer[4096];
        // One read may bring just part of the request, so this goes on until the blank line has
        // arrived and as many body bytes as the headers announce follow its 4 characters. The
        // length is not looked up before the blank line is there, as the header might still be cut
        // off.
        while (request_.find("\r\n\r\n") == std::string::npos ||
               request_.size() < request_.find("\r\n\r\n") + 4 + content_length()) {
            const ssize_t got = ::read(connection, buffer, sizeof(buffer));
            // A closed connection or a read error ends the wait, and what came so far is kept.
            if (got <= 0) {
                break;
            }
            request_.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string body = R"({"device_code":"d"})";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] auto sent = ::write(connection, answer.data(), answer.size());
        ::close(connection);
    }
    std::size_t content_length() const {
        // Expects the header spelled exactly so; 16 is the length of "Content-Length: ", and stoul
        // stops at the line's end. No such header counts as no body.
        const auto at = request_.find("Content-Length: ");
        return at == std::string::npos ? 0 : std::stoul(request_.substr(at + 16));
    }

    int listener_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

TEST(DeviceAuthorizationClient, ItsHttpClientPostsTheClientIdToTheResolvedEndpoint) {
    OneShotServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/desktop-auth/";
    auto client = DeviceAuthorizationClient::create("kelvanor desktop", base);
    ASSERT_TRUE(client.has_value()) << client.error().text();
    auto answer = client->http_client->post_form(serialize_url(client->device_authorization_url),
                                                 {{"client_id", client->client_id}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"device_code":"d"})");
    const std::string request = server.request();
    EXPECT_TRUE(request.starts_with("POST /desktop-auth/user_management/authorize/device HTTP/1.1"))
        << request;
    EXPECT_NE(request.find("application/x-www-form-urlencoded"), std::string::npos);
    // The space in the client id is sent as "+" in the form body. ends_with also shows that
    // nothing follows the one field.
    EXPECT_TRUE(request.ends_with("\r\n\r\nclient_id=kelvanor+desktop")) << request;
}

}  // namespace
}  // namespace orsolt::api
