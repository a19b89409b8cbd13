#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-platform/first_instance_lock.hpp"
#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// A listening local stream socket open to the current user only: it lives in
// the owner-only endpoint folder, has mode 0600, and is bound only by the
// holder of the endpoint's first-instance lock. Closing it removes the socket
// file.
class OwnerOnlyListener {
  public:
    OwnerOnlyListener() = default;
    OwnerOnlyListener(OwnerOnlyListener&& other) noexcept;
    OwnerOnlyListener& operator=(OwnerOnlyListener&& other) noexcept;
    OwnerOnlyListener(const OwnerOnlyListener&) = delete;
    OwnerOnlyListener& operator=(const OwnerOnlyListener&) = delete;
    ~OwnerOnlyListener();

    int fd() const { return fd_; }
    // Hands the listening descriptor to the caller (for an event loop); the
    // socket file and the lock stay with this object.
    int release_fd();
    const std::filesystem::path& path() const { return path_; }

  private:
    friend std::expected<OwnerOnlyListener, OsError> create_owner_only_listener(
        std::string_view endpoint_name);
    int fd_ = -1;
    std::filesystem::path path_;
    FirstInstanceLock lock_;
};

// The socket path of an endpoint name inside the endpoint folder.
std::expected<std::filesystem::path, OsError> endpoint_socket_path(std::string_view endpoint_name);

// Creates the listener of the named endpoint (non-blocking, close-on-exec).
std::expected<OwnerOnlyListener, OsError> create_owner_only_listener(
    std::string_view endpoint_name);

// Succeeds when the peer of a connected local socket runs as the current user.
std::expected<void, OsError> verify_peer_is_current_user(int fd);

// Why a connection could not be made.
enum class ConnectFailure {
    timed_out,  // the endpoint exists but accepted nobody in time
    os_error,   // missing endpoint, refused, or another system error
};

struct ConnectError {
    ConnectFailure kind = ConnectFailure::os_error;
    OsError error;
};

// Where a client reaches the named endpoint: its socket's path in the endpoint
// folder a client finds (existing_endpoint_folder), or nothing while that folder
// is not there yet (nobody can be listening). Fails when no address can be
// formed: a name that is not one plain file name, a folder that is there but not
// safe to use, or a socket path past the local socket limit.
std::expected<std::optional<std::filesystem::path>, OsError> endpoint_address(
    std::string_view endpoint_name);

// Connects to the named endpoint, retrying while its backlog is full until the
// time limit passes. The listener's peer identity is checked like the other
// way round. The descriptor is close-on-exec and blocking.
std::expected<int, ConnectError> connect_local_socket(std::string_view endpoint_name,
                                                      std::chrono::milliseconds limit);
// The same for an address from endpoint_address.
std::expected<int, ConnectError> connect_local_socket_at(const std::filesystem::path& address,
                                                         std::chrono::milliseconds limit);

}  // namespace kelvanor::platform
