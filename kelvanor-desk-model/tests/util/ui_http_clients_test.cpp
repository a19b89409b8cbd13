/*
 * Runs the HTTP clients against a small server on the loopback interface to check redirects, the
 * user agent and failures. The server answers on its own thread while the test thread makes the
 * requests, and the noted user agents are shared between them under a mutex. The second argument
 * of get chooses whether a redirect is followed, and a failed transfer comes back as an error text
 * in the result.
 */
#include "kelvanor-desk-model/util/ui_http_clients.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::desk {
namespace {

// A loopback server with two paths: "/moved" redirects to "/target", which answers a body. It
// notes the user agent of every request.
class RedirectServer {
  public:
    RedirectServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one; getsockname reads it back for url.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the listener is ready for serve to use.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so serve never polls or accepts on a
    // closed descriptor.
    ~RedirectServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> agents() {
        std::lock_guard lock(mutex_);
        return agents_;
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
            // Waits at most 20 ms at a time, so the loop soon sees stopping_ even if no client
            // connects.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd >= 0) {
                answer(fd);
                ::close(fd);
            }
        }
    }
    void answer(int fd) {
        std::string request;
        char buffer[1024];
        // A request can arrive in pieces, so reading goes on until the blank line that ends the
        // headers. A client that leaves earlier adds no entry to agents_.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The 12 skips the length of "User-Agent: ", leaving the text up to the line's end. A
        // request without that header is noted as an empty string, so there is one entry per
        // complete request.
        const auto agent = request.find("User-Agent: ");
        {
            std::lock_guard lock(mutex_);
            agents_.push_back(
                agent == std::string::npos
                    ? std::string()
                    : request.substr(agent + 12, request.find("\r\n", agent) - agent - 12));
        }
        // The space after the path makes this an exact match; any other request gets the 200
        // answer.
        const bool moved = request.starts_with("GET /moved ");
        const std::string body = moved ? "moved" : "resource";
        const std::string reply = std::string(moved ? "HTTP/1.1 302 Found\r\nLocation: /target\r\n"
                                                    : "HTTP/1.1 200 OK\r\n") +
                                  "Content-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        (void)::write(fd, reply.data(), reply.size());  // a client gone away is its own failure
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> agents_;
    std::thread thread_;
};

TEST(UiHttpClients, OnlyTheFollowingClientFollowsARedirectAndBothSendTheUserAgent) {
    RedirectServer server;
    auto clients = make_http_clients("Kelvanor");
    ASSERT_TRUE(clients.has_value()) << clients.error();

    auto followed = clients->get(server.url("/moved"), true);
    ASSERT_TRUE(followed.has_value()) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "resource");

    auto direct = clients->get(server.url("/moved"), false);
    ASSERT_TRUE(direct.has_value()) << direct.error();
    EXPECT_EQ(direct->status, 302);
    EXPECT_EQ(direct->body, "moved");
    // The server sends only "/target", so the client has resolved it against the requested
    // address.
    EXPECT_EQ(direct->location, server.url("/target"));

    // Following the redirect takes two requests, /moved and /target, and the direct get takes one.
    EXPECT_EQ(server.agents(), (std::vector<std::string>{"Kelvanor", "Kelvanor", "Kelvanor"}));
}

TEST(UiHttpClients, AnAddressNothingAnswersIsTheTransfersOwnFailure) {
    auto clients = make_http_clients("Kelvanor");
    ASSERT_TRUE(clients.has_value());
    // Relies on nothing listening on port 1 of the loopback address.
    auto refused = clients->get("http://127.0.0.1:1/", false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_FALSE(clients->get("file:///etc/hostname", false).has_value());  // http and https only
    // A default-constructed object, not made by make_http_clients, has to give a failed result as
    // well.
    EXPECT_FALSE(UiHttpClients{}.get("http://127.0.0.1:1/", true).has_value());
}

}  // namespace
}  // namespace kelvanor::desk
