#include "kelvanor-platform/local_endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "kelvanor-platform/owner_only_folder.hpp"

namespace kelvanor::platform {
namespace {

// An endpoint name becomes one file name: nothing that could climb out of the
// endpoint folder or hide as a dot file.
bool is_plain_endpoint_name(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::expected<sockaddr_un, OsError> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        return std::unexpected(os_error(ENAMETOOLONG));
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Removes a socket file left by an instance that ended without cleaning up.
// Only sockets are removed; any other file at that path is an error.
std::expected<void, OsError> remove_stale_socket(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return std::unexpected(last_os_error());
    }
    if (!S_ISSOCK(info.st_mode)) {
        return std::unexpected(os_error(EEXIST));
    }
    if (::unlink(path.c_str()) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

}  // namespace

OwnerOnlyListener::OwnerOnlyListener(OwnerOnlyListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, {})),
      lock_(std::move(other.lock_)) {}

OwnerOnlyListener& OwnerOnlyListener::operator=(OwnerOnlyListener&& other) noexcept {
    if (this != &other) {
        OwnerOnlyListener previous(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
        lock_ = std::move(other.lock_);
    }
    return *this;
}

OwnerOnlyListener::~OwnerOnlyListener() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Only the lock holder ever bound this path, so removing it is ours to do.
    if (lock_.held()) {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
        lock_.remove_file();
    }
    path_.clear();
}

int OwnerOnlyListener::release_fd() {
    return std::exchange(fd_, -1);
}

namespace {

std::expected<std::filesystem::path, OsError> socket_path_in(
    std::string_view endpoint_name,
    std::expected<std::filesystem::path, OsError> (*find_folder)(std::size_t)) {
    if (!is_plain_endpoint_name(endpoint_name)) {
        return std::unexpected(os_error(EINVAL));
    }
    auto folder = find_folder(endpoint_name.size());
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return *folder / std::string(endpoint_name);
}

}  // namespace

std::expected<std::filesystem::path, OsError> endpoint_socket_path(std::string_view endpoint_name) {
    return socket_path_in(endpoint_name, endpoint_folder);
}

std::expected<OwnerOnlyListener, OsError> create_owner_only_listener(
    std::string_view endpoint_name) {
    auto path = endpoint_socket_path(endpoint_name);
    if (!path) {
        return std::unexpected(path.error());
    }
    auto lock = FirstInstanceLock::acquire(path->string() + ".lock");
    if (!lock) {
        return std::unexpected(lock.error());
    }
    if (auto removed = remove_stale_socket(*path); !removed) {
        return std::unexpected(removed.error());
    }
    auto address = socket_address(*path);
    if (!address) {
        return std::unexpected(address.error());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    OwnerOnlyListener listener;
    listener.fd_ = fd;
    listener.lock_ = std::move(*lock);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return std::unexpected(last_os_error());
    }
    listener.path_ = *path;
    // The folder is already closed to others; the mode is a second fence.
    if (::chmod(path->c_str(), 0600) != 0 || ::listen(fd, 128) != 0) {
        return std::unexpected(last_os_error());
    }
    return listener;
}

std::expected<void, OsError> verify_peer_is_current_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::unexpected(last_os_error());
    }
    // The effective user is fixed for the life of the program: asked once.
    static const uid_t current_user = ::geteuid();
    if (credentials.uid != current_user) {
        return std::unexpected(os_error(EACCES));
    }
    return {};
}

namespace {

// A connected socket is handed out blocking, once its peer is known to be our own user.
std::expected<int, ConnectError> connected_blocking_socket(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const OsError error = last_os_error();
        ::close(fd);
        return std::unexpected(ConnectError{ConnectFailure::os_error, error});
    }
    if (auto peer = verify_peer_is_current_user(fd); !peer) {
        ::close(fd);
        return std::unexpected(ConnectError{ConnectFailure::os_error, peer.error()});
    }
    return fd;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, OsError> endpoint_address(
    std::string_view endpoint_name) {
    auto path = socket_path_in(endpoint_name, existing_endpoint_folder);
    if (!path) {
        // Only a folder a server makes as it starts can be missing; any other failure is final.
        if (path.error().code == ENOENT) {
            return std::nullopt;
        }
        return std::unexpected(path.error());
    }
    if (auto address = socket_address(*path); !address) {
        return std::unexpected(address.error());
    }
    return std::optional(std::move(*path));
}

std::expected<int, ConnectError> connect_local_socket(std::string_view endpoint_name,
                                                      std::chrono::milliseconds limit) {
    auto address = endpoint_address(endpoint_name);
    if (!address) {
        return std::unexpected(ConnectError{ConnectFailure::os_error, address.error()});
    }
    if (!*address) {
        return std::unexpected(ConnectError{ConnectFailure::os_error, os_error(ENOENT)});
    }
    return connect_local_socket_at(**address, limit);
}

std::expected<int, ConnectError> connect_local_socket_at(const std::filesystem::path& path,
                                                         std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto address = socket_address(path);
    if (!address) {
        return std::unexpected(ConnectError{ConnectFailure::os_error, address.error()});
    }
    while (true) {
        // A blocking connect to a full backlog waits for the listener without bound; a
        // non-blocking one answers EAGAIN at once, so the deadline below keeps the wait.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return std::unexpected(ConnectError{ConnectFailure::os_error, last_os_error()});
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            return connected_blocking_socket(fd);
        }
        const int code = errno;
        ::close(fd);
        // A full backlog answers EAGAIN: every "instance" is busy, so wait.
        if (code != EAGAIN && code != EINTR) {
            return std::unexpected(ConnectError{ConnectFailure::os_error, os_error(code)});
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected(ConnectError{ConnectFailure::timed_out, os_error(code)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace kelvanor::platform
