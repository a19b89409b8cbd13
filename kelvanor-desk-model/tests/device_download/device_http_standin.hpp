#pragma once
// A logger device's HTTP server on the loopback for the tests: plain HTTP/1.1 on 127.0.0.1 with
// a port of its own, one connection at a time, every request answered with the same reply. The
// reply may wait before its head, send only part of its body and close, send part of its body
// and then nothing until the device is stopped, or pause in the middle of its body. Every request's
// head is recorded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvanor::desk::testing {

struct DeviceReply {
    std::string status_line = "200 OK";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    bool announce_length = true;  // a Content-Length of the whole body
    std::chrono::milliseconds delay{0};
    std::size_t send_only = std::string::npos;  // bytes of the body sent
    bool stall = false;                         // after what was sent, silence until stopped
    // After what was sent, silence this long, then the rest of the body (when not stalling).
    std::chrono::milliseconds pause{0};
};

class DeviceHttpStandin {
  public:
    explicit DeviceHttpStandin(DeviceReply reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        (void)::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        (void)::listen(listener_, 4);
        (void)::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~DeviceHttpStandin() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    DeviceHttpStandin(const DeviceHttpStandin&) = delete;
    DeviceHttpStandin& operator=(const DeviceHttpStandin&) = delete;

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    std::vector<std::string> request_heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

  private:
    void serve() {
        while (true) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            answer(connection);
            ::close(connection);
        }
    }
    void answer(int connection) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
        if (wait(reply_.delay))
            return;
        std::string text = "HTTP/1.1 " + reply_.status_line + "\r\n";
        for (const auto& [name, value] : reply_.headers)
            text += name + ": " + value + "\r\n";
        if (reply_.announce_length)
            text += "Content-Length: " + std::to_string(reply_.body.size()) + "\r\n";
        text += "Connection: close\r\n\r\n" + reply_.body.substr(0, reply_.send_only);
        (void)::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        if (reply_.stall)
            (void)wait(std::chrono::hours(1));
        else if (reply_.pause.count() > 0 && reply_.send_only < reply_.body.size() &&
                 !wait(reply_.pause)) {
            const std::string rest = reply_.body.substr(reply_.send_only);
            (void)::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        }
    }
    // Waits the time, or until the device is stopped; whether it was stopped.
    bool wait(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return stopped_.wait_for(lock, time, [&] { return stopping_; });
    }

    DeviceReply reply_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::string> heads_;
    std::thread thread_;
};

}  // namespace kelvanor::desk::testing
