/*
 * Checks that requests sent through send_maps_request share one kept-alive connection. A small
 * HTTP server runs its accept loop on a thread of its own, on a loopback port the system picks,
 * and the test reads its connection count at the end. The atomics carry state between the serving
 * thread and the test's; the destructor uses them to wake the loop before joining it.
 */
#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace kelvanor::desk {
namespace {

// A server on 127.0.0.1 that keeps each connection open for as many requests as the client
// sends on it, answering each with "ok", and counts the connections it was given.
class KeepAliveServer {
  public:
    KeepAliveServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // sin_port was left at 0, so the system chose a free port; getsockname fills it in for
        // url().
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~KeepAliveServer() {
        // The flag goes first, so that the loop ends once a shutdown wakes it from accept or recv;
        // joining without them would wait on a blocked call.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (const int client = client_.load(); client >= 0)
            ::shutdown(client, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int connections() const { return connections_; }

  private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            ++connections_;
            client_ = client;
            answer_until_closed(client);
            client_ = -1;
            ::close(client);
        }
    }
    static void answer_until_closed(int client) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const auto got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(got));
            // A request may arrive in pieces or together with the next one, so bytes collect in
            // pending and a reply goes out for each blank line found. A request with a body would
            // not fit this reading.
            for (auto end = pending.find("\r\n\r\n"); end != std::string::npos;
                 end = pending.find("\r\n\r\n")) {
                pending.erase(0, end + 4);
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> client_ = -1;
    std::atomic<int> connections_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Requests to the proxy, one after another and from other threads, go over the connection the
// first one opened.
TEST(MapsHttpClient, RequestsReuseTheConnectionAnEarlierOneOpened) {
    KeepAliveServer server;
    const auto ask = [&] {
        const auto response = send_maps_request(server.url(), "id", std::nullopt, std::nullopt);
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "ok");
    };
    ask();
    ask();
    // Joined before the next begins, so the requests do not overlap and one connection can carry
    // them.
    std::thread(ask).join();
    std::thread(ask).join();
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace kelvanor::desk
