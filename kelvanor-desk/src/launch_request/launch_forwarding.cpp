/*
 * Carries a launch request from a newly started process to one already running, over a local
 * stream socket. The sender connects, writes the encoded request and closes; that close is how the
 * receiver knows the request is complete. The receiver waits on its listener, accepts one client,
 * checks its user, reads to the end and decodes.
 */
#include "kelvanor-desk/launch_request/launch_forwarding.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "kelvanor-platform/local_endpoint.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

using Clock = std::chrono::steady_clock;

// Sends may be partial, so the view shrinks until nothing is left; false can mean that some bytes
// already went out.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default ends
        // the process.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Waits for the descriptor to become readable; false at the deadline.
std::expected<bool, std::string> wait_readable(int fd, Clock::time_point deadline) {
    while (true) {
        // Recomputed on every pass, so interrupted polls do not extend the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, POLLIN, 0};
        // A negative timeout would make poll wait forever, so a passed deadline becomes 0, a
        // single immediate check.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return std::unexpected(platform::last_os_error().message);
        }
    }
}

// One deadline covers the whole read, so a client sending a byte at a time cannot prolong it.
std::expected<std::string, std::string> read_to_end(int fd) {
    const auto deadline = Clock::now() + launch_read_deadline;
    std::string bytes;
    char buffer[16'384];
    while (bytes.size() < launch_request_size_limit) {
        auto ready = wait_readable(fd, deadline);
        if (!ready) {
            return std::unexpected(ready.error());
        }
        if (!*ready) {
            return std::unexpected(std::string("the launch request did not arrive in time"));
        }
        // Capping the read at the remaining room keeps the result from ever exceeding the size
        // limit.
        const std::size_t room = std::min(sizeof buffer, launch_request_size_limit - bytes.size());
        const ssize_t got = ::recv(fd, buffer, room, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(platform::last_os_error().message);
        }
        // Zero means the sender has closed its end.
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Owns the descriptor; a copy would close it twice, and it must be built only after the descriptor
// is known to be valid.
struct ClosedOnExit {
    int fd;
    ~ClosedOnExit() { ::close(fd); }
};

}  // namespace

// True means every byte was handed to the socket, not that the other process accepted the request.
// Paths left out of the encoding are only logged.
bool forward_launch_to_running_instance(const LaunchRequest& request,
                                        const application::LaunchAddress& address) {
    const EncodedLaunchRequest encoded = encode_launch_request(request);
    auto fd = application::LaunchSocket::connect(address);
    if (!fd) {
        return false;
    }
    ClosedOnExit closing{*fd};
    for (const auto& path : encoded.left_out) {
        telemetry::module_logger("kelvanor_desk::launch_request")
            ->warn("Not forwarding a path without a UTF-8 form: {}",
                   telemetry::utf8::to_valid_lossy(path.native()));
    }
    return write_all(*fd, encoded.bytes);
}

// An empty optional means no client was taken, which is not an error; a failed check, read or
// decode is.
std::expected<std::optional<LaunchRequest>, std::string> handle_secondary_launch(
    int listener_fd, std::chrono::milliseconds wait) {
    auto ready = wait_readable(listener_fd, Clock::now() + wait);
    if (!ready) {
        return std::unexpected(ready.error());
    }
    if (!*ready) {
        return std::nullopt;
    }
    const int fd = ::accept4(listener_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
            return std::nullopt;  // the client gave up before we took it
        }
        return std::unexpected(platform::last_os_error().message);
    }
    ClosedOnExit closing{fd};
    // Checked before reading, so a refused client cannot hold this call until the read deadline.
    if (auto peer = platform::verify_peer_is_current_user(fd); !peer) {
        return std::unexpected(peer.error().message);
    }
    auto bytes = read_to_end(fd);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto request = decode_launch_request(*bytes);
    if (!request) {
        return std::unexpected(request.error());
    }
    return std::optional<LaunchRequest>(std::move(*request));
}

}  // namespace kelvanor::desk
