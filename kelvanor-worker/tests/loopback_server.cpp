/*
 * Accepts connections on a thread, reads one whole request from each, records it and lets the
 * test's handler write the reply. Stream hides whether bytes pass through OpenSSL or straight to
 * the socket, so the request reader and the handlers are the same in both modes. The constructor
 * prepares the TLS context and listener before starting the thread, and the destructor stops the
 * thread before releasing them. Recorded requests are shared with the test's thread under a mutex.
 * Certificates are made by the openssl command when first needed and kept until the process ends.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>

namespace kelvanor::worker::testing {
namespace {

// The IPv4 address the machine's own name resolves to.
in_addr machine_address(const std::string& name) {
    // Unused hint fields have to be zero for getaddrinfo. Asking for AF_INET is what makes the
    // cast to sockaddr_in below valid.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        throw std::runtime_error("the machine's name does not resolve");
    }
    // The address is copied out before the list that holds it is freed.
    const in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

std::string machine_name() {
    // The array is zeroed and its last byte kept out of gethostname's reach, so the name is
    // terminated even if it was cut.
    char name[256] = {};
    ::gethostname(name, sizeof(name) - 1);
    return name;
}

// The port in the zeroed address stays 0, which asks the kernel for a free one; getsockname then
// reads the chosen number back for the caller.
int bound_listener(int& port, std::optional<in_addr> on = std::nullopt) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (on) {
        // No htonl here: an address from the resolver is already in network byte order.
        address.sin_addr = *on;
    }
    socklen_t size = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
    return listener;
}

// The command's output is discarded, so the exception carries the command itself as the means to
// repeat it by hand.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("test certificate command failed: " + command);
    }
}

struct Certificates {
    std::filesystem::path folder;
    std::filesystem::path authority;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;

    Certificates() {
        std::random_device random;
        // Process id and random number together keep test processes running side by side out of
        // each other's folders.
        folder =
            std::filesystem::temp_directory_path() /
            ("kelvanor-worker-ca-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        authority = folder / "authority.pem";
        server_certificate = folder / "server.pem";
        server_key = folder / "server.key";
        // Quotes keep a temporary path with spaces as one shell argument.
        const auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
        const auto authority_key = folder / "authority.key";
        const auto extensions = folder / "server.ext";
        // The authority signs itself and is marked as a CA. -nodes leaves the key unencrypted, so
        // openssl doesn't stop to ask for a passphrase.
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
            "-keyout " +
            q(authority_key) + " -out " + q(authority) +
            " -subj '/CN=Kelvanor Test Authority' -addext 'basicConstraints=critical,CA:TRUE'"
            " -addext 'keyUsage=critical,keyCertSign,cRLSign'");
        // The unnamed stream closes at the end of this statement, so the extensions are on disk
        // before openssl reads them. The IP entry matters because clients match an address against
        // the alternative names.
        std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n";
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
            q(server_key) + " -out " + q(folder / "server.csr") + " -subj '/CN=127.0.0.1'");
        run("openssl x509 -req -days 2 -in " + q(folder / "server.csr") + " -CA " + q(authority) +
            " -CAkey " + q(authority_key) + " -CAcreateserial -out " + q(server_certificate) +
            " -extfile " + q(extensions));
    }
    ~Certificates() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Certificates& certificates() {
    // Built on the first call, with initialization guarded by the language if several threads
    // arrive together. The folder goes away when statics are destroyed at exit.
    static const Certificates made;
    return made;
}

// The caller owns the returned context; LoopbackServer frees it in its destructor.
SSL_CTX* server_context() {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    const auto& made = certificates();
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, made.server_certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, made.server_key.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("the test server's TLS context could not be made");
    }
    return context;
}

class Stream : public ServerConnection {
  public:
    Stream(int socket, SSL_CTX* context) : socket_(socket) {
        if (context != nullptr) {
            // The handshake runs inside the constructor and blocks until it ends. Failure is kept
            // in ok_ instead of thrown, so serve can drop this client and accept the next; a plain
            // connection stays ok.
            tls_ = SSL_new(context);
            SSL_set_fd(tls_, socket);
            ok_ = SSL_accept(tls_) == 1;
        }
    }
    ~Stream() override {
        if (tls_ != nullptr) {
            // OpenSSL forbids SSL_shutdown after a failed handshake. SSL_free leaves the socket
            // open, because SSL_set_fd doesn't take ownership, hence the separate close.
            if (ok_) {
                SSL_shutdown(tls_);
            }
            SSL_free(tls_);
        }
        ::close(socket_);
    }
    bool ok() const { return ok_; }
    long read(char* buffer, int size) {
        return tls_ != nullptr ? SSL_read(tls_, buffer, size) : ::read(socket_, buffer, size);
    }
    bool write(std::string_view data) override {
        std::size_t sent = 0;
        // A write may take only part of the data: of 5,000 bytes, if 3,000 go first, the next call
        // offers 2,000 from offset 3,000. Empty data succeeds without a call.
        while (sent < data.size()) {
            const int chunk = static_cast<int>(data.size() - sent);
            const long wrote = tls_ != nullptr
                                   ? SSL_write(tls_, data.data() + sent, chunk)
                                   : ::send(socket_, data.data() + sent,
                                            static_cast<std::size_t>(chunk), MSG_NOSIGNAL);
            if (wrote <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

  private:
    int socket_;
    SSL* tls_ = nullptr;
    bool ok_ = true;
};

std::string lower(std::string text) {
    for (char& c : text) {
        // The unsigned cast is needed because tolower is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<ServedRequest> read_request(Stream& stream) {
    std::string data;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    // All data so far is searched again after each read, since the blank line may arrive split
    // between two reads.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const long got = stream.read(buffer, sizeof(buffer));
        if (got <= 0) {
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ServedRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t at = head.find("\r\n");
    const std::string first = head.substr(0, at);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 give "/a?b=1".
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    while (at != std::string::npos && at + 2 < head.size()) {
        // The head excludes the blank line, so its last header has no line break after it: `end`
        // becomes npos, substr stops at the end of the text, and the loop ends.
        const auto end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[lower(line.substr(0, colon))] = value;
        }
        at = end;
    }
    const auto length = request.headers.find("content-length");
    const std::size_t body_size = length == request.headers.end() ? 0 : std::stoul(length->second);
    // Part or all of the body may have come with the head. With the head ending at 100 and a
    // length of 20, reading goes on until 124 bytes are held, the 4 being the blank line.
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

}  // namespace

LoopbackServer::LoopbackServer(ServerHandler handler, Mode mode, Name name)
    : mode_(mode), host_("127.0.0.1"), handler_(std::move(handler)) {
    // Applies to the whole process. Stream's plain sends pass MSG_NOSIGNAL, but SSL_write has no
    // such flag, and a client that hangs up would otherwise kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    if (mode_ == Mode::tls) {
        tls_context_ = server_context();
    }
    std::optional<in_addr> address;
    if (name == Name::machine) {
        host_ = machine_name();
        address = machine_address(host_);
    }
    listener_ = bound_listener(port_, address);
    // Started last, because serve uses the listener and TLS context without a lock.
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    // The flag is set before the shutdown wakes a blocked accept, and the listener is closed only
    // after the join, so its number can't be reused while the thread still holds it. A running
    // handler must return before the join can finish.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    // Freeing null does nothing, which covers plain mode.
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string LoopbackServer::origin() const {
    return (mode_ == Mode::tls ? "https" : "http") + std::string("://") + host_ + ":" +
           std::to_string(port_);
}

std::vector<ServedRequest> LoopbackServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::serve() {
    while (!stopping_) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return;
        }
        Stream stream(connection, static_cast<SSL_CTX*>(tls_context_));
        if (!stream.ok()) {
            // Leaving the iteration destroys the Stream and so closes this connection.
            continue;
        }
        auto request = read_request(stream);
        if (!request) {
            continue;
        }
        {
            // Recorded before the handler answers, so a client holding its reply finds its request
            // in the list. The lock ends with this block, so a handler may stall or call
            // requests() itself.
            const std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        handler_(*request, stream);
    }
}

std::string http_answer(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view body) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    // The server reads one request per connection, so every answer announces the close.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    text += body;
    return text;
}

std::string form_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char raw : text) {
        // Made unsigned so that bytes above 127 give table indexes from 0 to 15: 0xC3 becomes
        // "%C3", and '/' (0x2F) becomes "%2F".
        const auto c = static_cast<unsigned char>(raw);
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += raw;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string gzip(std::string_view bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized from zlib's upper bound so that the single Z_FINISH call below can complete; the
    // string is then cut to the bytes written.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::filesystem::path& test_authority() {
    return certificates().authority;
}

int closed_port() {
    // Binding finds a free port on the address of the machine's own name, matching machine_origin,
    // and closing at once leaves nobody listening there.
    int port = 0;
    ::close(bound_listener(port, machine_address(machine_name())));
    return port;
}

std::string machine_origin(int port) {
    return "http://" + machine_name() + ":" + std::to_string(port);
}

}  // namespace kelvanor::worker::testing
