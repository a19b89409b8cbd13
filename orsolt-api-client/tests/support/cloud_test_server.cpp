/*
 * Runs a small HTTP/1.1 server on the loopback address that gives scripted replies and records
 * what it was asked. One thread accepts connections and either answers them in turn or hands each
 * to its own thread. An answer wraps the socket in a Stream, which does the TLS handshake if there
 * is a context, then reads one request, looks up its reply and writes it. The request list and the
 * reply counters are shared between answering threads and guarded by one mutex. Destruction stops
 * the accepting thread before it waits for the answers.
 */
#include "support/cloud_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "support/test_certificates.hpp"

namespace orsolt::api::testing {
namespace {

// With port 0 the system picks a free port, and the number actually bound is stored back into
// port.
int bound_listener(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t size = sizeof(address);
    // A named port is taken again at once after an earlier run of the same server.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    // The checks run left to right, so the socket is bound and listening before getsockname
    // overwrites address with the real port.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Notes the application protocols the client offers in its handshake (into the connection's
// own text) and answers HTTP/1.1, the only protocol this server speaks, when it is among them.
int choose_protocol(SSL* tls, const unsigned char** chosen, unsigned char* chosen_size,
                    const unsigned char* offered, unsigned int offered_size, void*) {
    auto* noted = static_cast<std::string*>(SSL_get_app_data(tls));
    constexpr std::string_view http1 = "http/1.1";
    int answer = SSL_TLSEXT_ERR_NOACK;
    // The offer is a run of names, each after a byte holding its length. For 2 "h2" 8 "http/1.1"
    // the names start at 1 and 4, the loop ends at 12, and the noted text is "h2,http/1.1".
    for (unsigned int at = 0; at < offered_size;) {
        const unsigned int size = offered[at];
        // The length is capped at the bytes that remain, so a name never reaches past the offer.
        const std::string_view name(reinterpret_cast<const char*>(offered + at + 1),
                                    std::min(size, offered_size - at - 1));
        if (noted != nullptr) {
            *noted += (noted->empty() ? "" : ",") + std::string(name);
        }
        if (name == http1 && answer == SSL_TLSEXT_ERR_NOACK) {
            *chosen = offered + at + 1;
            *chosen_size = static_cast<unsigned char>(size);
            answer = SSL_TLSEXT_ERR_OK;
        }
        at += size + 1;
    }
    // Without a match the answer is still NOACK, which lets the handshake go on with no protocol
    // agreed.
    return answer;
}

// The caller owns the returned context; the server frees it in its destructor.
SSL_CTX* server_context() {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    const auto& certificates = test_certificates();
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, certificates.server_certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificates.server_key.c_str(), SSL_FILETYPE_PEM) !=
            1) {
        throw std::runtime_error("the test server's TLS context could not be made");
    }
    SSL_CTX_set_alpn_select_cb(context, choose_protocol, nullptr);
    return context;
}

// Reads and writes one connection, with or without TLS.
class Stream {
  public:
    Stream(int socket, SSL_CTX* context) : socket_(socket) {
        if (context != nullptr) {
            tls_ = SSL_new(context);
            SSL_set_fd(tls_, socket);
            // Must come before SSL_accept, because choose_protocol runs during the handshake and
            // finds the text through this pointer.
            SSL_set_app_data(tls_, &offered_protocols_);
            ok_ = SSL_accept(tls_) == 1;
        }
    }
    ~Stream() {
        if (tls_ != nullptr) {
            // The closing message is sent only after a completed handshake, as OpenSSL does not
            // allow SSL_shutdown after a failed one.
            if (ok_) {
                SSL_shutdown(tls_);
            }
            SSL_free(tls_);
        }
        ::close(socket_);
    }
    bool ok() const { return ok_; }
    const std::string& offered_protocols() const { return offered_protocols_; }
    // Both calls return zero or less at the end of the stream or on failure, so callers need one
    // test for either kind of connection.
    long read(char* buffer, int size) {
        return tls_ != nullptr ? SSL_read(tls_, buffer, size) : ::read(socket_, buffer, size);
    }
    void write(const std::string& data) {
        std::size_t sent = 0;
        // One call may take just part of the data, so the loop goes on from the first unsent byte.
        while (sent < data.size()) {
            const int chunk = static_cast<int>(data.size() - sent);
            const long wrote = tls_ != nullptr
                                   ? SSL_write(tls_, data.data() + sent, chunk)
                                   : ::send(socket_, data.data() + sent,
                                            static_cast<std::size_t>(chunk), MSG_NOSIGNAL);
            if (wrote <= 0) {
                return;  // the client went away (it gave up waiting)
            }
            sent += static_cast<std::size_t>(wrote);
        }
    }

  private:
    int socket_;
    SSL* tls_ = nullptr;
    bool ok_ = true;
    std::string offered_protocols_;
};

std::string lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

RecordedRequest parse_head(const std::string& head) {
    RecordedRequest request;
    std::size_t at = head.find("\r\n");
    const std::string first = head.substr(0, at);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    // Takes what lies between the first and last space: in "GET /items HTTP/1.1" these are at 3
    // and 10, giving 10 - 3 - 1 = 6 characters, "/items".
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    // at stands on the line break before each header. The last line has none after it, so end
    // becomes npos, substr stops at the end of the text and the loop finishes.
    while (at != std::string::npos && at + 2 < head.size()) {
        const auto end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // Names are stored in lower case, which the content-length lookup relies on. A
            // repeated header keeps its last value.
            request.headers[lower(line.substr(0, colon))] = value;
        }
        at = end;
    }
    return request;
}

std::optional<RecordedRequest> read_request(Stream& stream) {
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const long got = stream.read(buffer, sizeof(buffer));
        if (got <= 0) {
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    // The last read may already have brought part of the body, so data is kept whole and the body
    // is counted from head_end + 4, just past the blank line.
    RecordedRequest request = parse_head(data.substr(0, head_end));
    const auto length = request.headers.find("content-length");
    const std::size_t body_size = length == request.headers.end() ? 0 : std::stoul(length->second);
    while (data.size() < head_end + 4 + body_size) {
        const long got = stream.read(buffer, sizeof(buffer));
        if (got <= 0) {
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    request.body = data.substr(head_end + 4, body_size);
    return request;
}

std::string reply_text(const TestReply& reply) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n";
    for (const auto& [name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
    }
    // The length is that of the full body even when the reply is cut: a body of 10 bytes announces
    // 10 and sends 5, so the client sees the connection end too early.
    text +=
        "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    text += reply.cut ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    return text;
}

}  // namespace

TestReply json_reply(int status, std::string body) {
    return TestReply{.status = status,
                     .headers = {{"Content-Type", "application/json"}},
                     .body = std::move(body)};
}

TestReply problem_reply(int status, std::string body) {
    return TestReply{.status = status,
                     .headers = {{"Content-Type", "application/problem+json"}},
                     .body = std::move(body)};
}

CloudTestServer::CloudTestServer(std::map<std::string, std::vector<TestReply>> routes, Mode mode,
                                 Answering answering, int port)
    : mode_(mode), answering_(answering), port_(port), routes_(std::move(routes)) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that gives up must not end the test
    if (mode_ == Mode::tls) {
        tls_context_ = server_context();
    }
    // Writes the real port into port_ before the thread starts, so url() is right as soon as the
    // constructor returns.
    listener_ = bound_listener(port_);
    thread_ = std::thread([this] { serve(); });
}

CloudTestServer::~CloudTestServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // an accept still waiting returns
    // The accepting thread adds to answers_, so it must have ended before the loop walks that
    // list. The TLS context goes last because answers use it; for the other modes it is null,
    // which SSL_CTX_free ignores.
    thread_.join();
    for (std::thread& answer : answers_) {
        answer.join();
    }
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string CloudTestServer::url(const std::string& path) const {
    return (mode_ == Mode::tls ? "https" : "http") + std::string("://127.0.0.1:") +
           std::to_string(port_) + "/" + path;
}

std::vector<RecordedRequest> CloudTestServer::requests() const {
    // The list is copied under the lock, so a test can look at it while requests still arrive.
    const std::lock_guard lock(mutex_);
    return requests_;
}

void CloudTestServer::serve() {
    while (!stopping_) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        // Also the way out at destruction, when shutting down the listener makes accept fail.
        if (connection < 0) {
            return;
        }
        if (answering_ == Answering::side_by_side) {
            answers_.emplace_back([this, connection] { answer(connection); });
        } else {
            answer(connection);
        }
    }
}

void CloudTestServer::answer(int connection) {
    ++connections_;
    // Takes one from the number of connections to drop, even when several threads try at once: a
    // failed exchange reloads left and tries again. With 2 set, two connections are closed
    // unanswered and the third goes on.
    for (std::size_t left = connections_to_drop_; left > 0;) {
        if (connections_to_drop_.compare_exchange_weak(left, left - 1)) {
            ::close(connection);
            return;
        }
    }
    // From here the Stream owns the socket and closes it on each return below.
    Stream stream(connection, static_cast<SSL_CTX*>(tls_context_));
    if (!stream.ok()) {
        return;
    }
    if (mode_ == Mode::plain_http) {
        // Answers whatever arrives at once, as a server without TLS answers a handshake.
        char buffer[4096];
        if (stream.read(buffer, sizeof(buffer)) > 0) {
            stream.write(reply_text(TestReply{.status = 400, .body = "plain HTTP"}));
        }
        return;
    }
    auto request = read_request(stream);
    if (!request) {
        return;
    }
    request->offered_protocols = stream.offered_protocols();
    TestReply reply = reply_for(*request);
    if (reply.respond) {
        // Replaces the whole reply, so the delay, headers and cut that apply are those of the
        // computed one.
        reply = reply.respond(*request);
    }
    if (reply.delay.count() > 0) {
        // Sleeps outside the mutex, with the request already recorded, so a test can see it while
        // the client waits. When connections are answered in turn, the next one waits too.
        std::this_thread::sleep_for(reply.delay);
    }
    stream.write(reply_text(reply));
}

TestReply CloudTestServer::reply_for(const RecordedRequest& request) {
    const std::lock_guard lock(mutex_);
    // Recorded before the lookup, so requests that end in 404 are listed as well.
    requests_.push_back(request);
    const std::string asked = request.method + " " + request.target;
    auto route = routes_.find(asked);
    // A route ending in "*" answers every target it begins, where no route names it exactly
    // (a query holding the moment of asking).
    for (auto wild = routes_.begin(); route == routes_.end() && wild != routes_.end(); ++wild) {
        const std::string& key = wild->first;
        if (key.ends_with('*') &&
            asked.starts_with(std::string_view(key).substr(0, key.size() - 1)))
            route = wild;
    }
    if (route == routes_.end() || route->second.empty()) {
        return problem_reply(404,
                             R"({"type":"about:blank","title":"Not Found","status":404,)"
                             R"("code":"not_found","detail":"no such route","requestId":"t"})");
    }
    // Counted under the route's key, so different targets matched by one "*" route share a single
    // sequence of replies.
    std::size_t& used = used_[route->first];
    // The last reply repeats once the list is used up: with two replies, requests get the first,
    // the second, then the second again.
    const TestReply& reply = route->second[std::min(used, route->second.size() - 1)];
    ++used;
    return reply;
}

// Binds a free port and releases it at once, so a connection there is refused as long as nothing
// else takes the port.
int closed_port() {
    int port = 0;  // any free one
    const int listener = bound_listener(port);
    ::close(listener);
    return port;
}

}  // namespace orsolt::api::testing
