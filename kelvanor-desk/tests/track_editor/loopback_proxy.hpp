/*
 * Listens on a loopback socket and serves canned HTTP replies from a background thread, one
 * connection at a time. The constructor binds, learns its port and starts the thread; the
 * destructor stops and joins it. Each request is recorded under a mutex before the handler runs,
 * so a test can read the log while serving goes on.
 */
#pragma once
// A maps proxy on 127.0.0.1 at a port of its own, answering one request per connection with
// what the test's handler says, and generated tiles for it to serve.

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::desk::testing {

class LoopbackProxy {
  public:
    struct Reply {
        int status = 200;
        // Whole header lines without a line ending, such as "Content-Type: image/png"; serve()
        // appends the CRLF.
        std::vector<std::string> headers;
        std::string body;
    };
    using Handler = std::function<Reply(const std::string& request)>;

    explicit LoopbackProxy(Handler handler) : handler_(std::move(handler)) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below for url().
        address.sin_port = 0;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, since serve() uses the listening socket at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackProxy() {
        stopping_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        // Shutting down the listening socket wakes a blocked accept, so serve() returns and this
        // join can finish.
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            // The blank line may arrive split over two reads, so the search covers all text
            // gathered so far.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            // Called on the server thread with the mutex released, so a handler may itself call
            // requests().
            const Reply reply = handler_(request);
            std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
            for (const auto& header : reply.headers)
                text += header + "\r\n";
            text += "Content-Length: " + std::to_string(reply.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + reply.body;
            ::send(client, text.data(), text.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    Handler handler_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

inline std::string png_tile(QColor colour) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Copies by length, so zero bytes inside the PNG survive.
    return bytes.toStdString();
}

}  // namespace kelvanor::desk::testing
