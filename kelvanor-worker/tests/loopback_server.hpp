#pragma once

// An HTTP server on 127.0.0.1 with a port of its own (or on the address this
// machine's own name resolves to, which stays on the machine: a device must be
// named by an address that is not a loopback literal), plain or over TLS with a
// certificate of this test process's own authority, serving one connection at
// a time on its own thread. Every request is recorded; the test's handler
// writes the answer as raw bytes, so it can cut, stall or garble it at will.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::worker::testing {

struct ServedRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

class ServerConnection {
  public:
    virtual ~ServerConnection() = default;
    // False once the client has gone.
    virtual bool write(std::string_view bytes) = 0;
};

using ServerHandler = std::function<void(const ServedRequest&, ServerConnection&)>;

class LoopbackServer {
  public:
    enum class Mode { plain, tls };
    enum class Name { loopback, machine };

    explicit LoopbackServer(ServerHandler handler, Mode mode = Mode::plain,
                            Name name = Name::loopback);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}" (or https, or the machine's name), without a trailing slash.
    std::string origin() const;
    std::vector<ServedRequest> requests() const;

  private:
    void serve();

    Mode mode_;
    std::string host_;
    ServerHandler handler_;
    int listener_ = -1;
    int port_ = 0;
    void* tls_context_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<ServedRequest> requests_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A whole answer: status line, the headers, a content length, the body.
std::string http_answer(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view body);

// Form encoding of a query value (letters, digits and *-._ kept, space as +).
std::string form_encoded(std::string_view text);
// The bytes as one gzip member.
std::string gzip(std::string_view bytes);

// The test authority's certificate (PEM), made once per process.
const std::filesystem::path& test_authority();

// A loopback port on which nothing listens.
int closed_port();
// "http://{the machine's name}:{port}".
std::string machine_origin(int port);

}  // namespace kelvanor::worker::testing
