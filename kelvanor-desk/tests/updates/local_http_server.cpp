/*
 * Serves prepared replies over plain sockets from one background thread, on a loopback port chosen
 * by the system. The thread takes one connection at a time: it reads the request head, looks the
 * path up among the routes, sends the reply and closes the connection. Tests may change routes
 * while it runs, so the route map is used under a mutex. Shutting down has a fixed order: raise
 * the stop flag, wake the thread, join it, and then close the sockets it used.
 */
#include "updates/local_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvanor::desk::testing {
namespace {

// Loops because send may take just part of the bytes. MSG_NOSIGNAL turns a client that has hung up
// into an error return; without it SIGPIPE would end the test process.
void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Stops at the blank line that ends the head, at 64 KiB, after two seconds without data, or when
// the client closes. What has arrived by then is returned, so the head may be incomplete or empty.
std::string read_request_head(int fd) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 2000) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several servers can run at once. getsockname
    // reads the chosen one back for base_address().
    address.sin_port = 0;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        std::abort();
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, so that serve() finds a listening socket.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The flag goes up before the shutdown wakes the poll, so the loop sees it and ends. held_ has
    // no lock and is read here after the join, when the thread can no longer add to it.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (const int fd : held_) {
        ::close(fd);
    }
}

// A path that already has a route gets the new one, which is how tests replace a good reply with a
// bad one.
void LocalHttpServer::add(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

std::string LocalHttpServer::base_address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LocalHttpServer::serve() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        // The 100 ms limit bounds how long a raised stop flag can go unnoticed.
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        answer(fd);
    }
}

void LocalHttpServer::answer(int fd) {
    const std::string head = read_request_head(fd);
    ++requests_;
    // The path lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, so two
    // characters from index 4 give "/a".
    const auto start = head.find(' ');
    const auto end = head.find(' ', start + 1);
    const std::string path =
        start == std::string::npos ? "" : head.substr(start + 1, end - start - 1);
    Route route{404, "not found", Reply::whole};
    {
        // The route is copied under the lock and sent after its release, so a slow client does not
        // hold up add().
        std::lock_guard lock(mutex_);
        if (auto found = routes_.find(path); found != routes_.end()) {
            route = found->second;
        }
    }
    // The connection stays open without a byte sent, so the client has to run into its own time
    // limit. Closing it here would look like a broken reply instead.
    if (route.reply == Reply::silent) {
        held_.push_back(fd);
        return;
    }
    const std::string status_line =
        "HTTP/1.1 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Error");
    send_all(fd, status_line + "\r\nContent-Length: " + std::to_string(route.body.size()) +
                     "\r\nConnection: close\r\n\r\n");
    send_all(fd, route.reply == Reply::truncated ? route.body.substr(0, route.body.size() / 2)
                                                 : route.body);
    ::close(fd);
}

}  // namespace kelvanor::desk::testing
