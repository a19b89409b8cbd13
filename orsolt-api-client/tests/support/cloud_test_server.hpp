#pragma once

// A stand-in for the cloud REST API on the loopback: HTTPS on 127.0.0.1 with
// a port of its own, its certificate signed by the test authority, one
// connection at a time. Each request is answered from the routes the test
// gives ("GET /v1/outings?limit=2" -> reply); a route may hold several
// replies, used in turn, the last one repeated. Every request is recorded.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orsolt::api::testing {

struct RecordedRequest;

struct TestReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::chrono::milliseconds delay{0};  // before the reply head is written
    bool cut = false;                    // announce the whole body, send half, close
    // When set, the reply is made from the request (outside the server's lock); the other
    // members are then unused.
    std::function<TestReply(const RecordedRequest&)> respond{};
};

TestReply json_reply(int status, std::string body);
TestReply problem_reply(int status, std::string body);

struct RecordedRequest {
    std::string method{};
    std::string target{};                          // path and query as sent
    std::map<std::string, std::string> headers{};  // names lower-cased
    std::string body{};
    // The application protocols the client offered in its TLS handshake, in its order and
    // joined by commas ("h2,http/1.1"); empty without TLS or without an offer.
    std::string offered_protocols{};
};

class CloudTestServer {
  public:
    // plain_http answers every connection with a plain 400, as a server without TLS answers a
    // handshake; http serves the routes without TLS.
    enum class Mode { tls, plain_http, http };
    // Side by side, each connection is answered on a thread of its own: a reply that is slow
    // to come holds up no other request.
    enum class Answering { one_at_a_time, side_by_side };

    // A port of 0 takes any free one; a named port is for a server a person points a program at.
    explicit CloudTestServer(std::map<std::string, std::vector<TestReply>> routes,
                             Mode mode = Mode::tls, Answering answering = Answering::one_at_a_time,
                             int port = 0);
    ~CloudTestServer();
    CloudTestServer(const CloudTestServer&) = delete;
    CloudTestServer& operator=(const CloudTestServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:{port}/" (http without TLS) followed by the path.
    std::string url(const std::string& path = "") const;
    std::vector<RecordedRequest> requests() const;
    // Connections accepted so far, a handshake that failed or was cut off included.
    std::size_t connections() const { return connections_; }
    // The next `count` connections are closed as soon as they are accepted, before any handshake,
    // as a server that drops the connection does.
    void drop_connections(std::size_t count) { connections_to_drop_ = count; }

  private:
    void serve();
    void answer(int connection);
    TestReply reply_for(const RecordedRequest& request);

    Mode mode_;
    Answering answering_;
    int listener_ = -1;
    int port_ = 0;
    void* tls_context_ = nullptr;
    std::map<std::string, std::vector<TestReply>> routes_;
    std::map<std::string, std::size_t> used_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> connections_to_drop_{0};
    std::thread thread_;
    std::vector<std::thread> answers_;  // side by side only; joined at the end
};

// A loopback port on which nothing listens (bound and closed at once).
int closed_port();

}  // namespace orsolt::api::testing
