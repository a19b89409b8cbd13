#include "kelvanor-platform/owner_only_folder.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kelvanor::platform {

std::expected<std::filesystem::path, OsError> check_owner_only_folder(
    const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return std::unexpected(last_os_error());
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(
            os_error_text("The endpoint folder " + folder.string() + " is not a directory."));
    }
    if (info.st_uid != ::geteuid()) {
        return std::unexpected(
            os_error_text("The endpoint folder " + folder.string() + " belongs to another user."));
    }
    if ((info.st_mode & 077) != 0) {
        return std::unexpected(
            os_error_text("The endpoint folder " + folder.string() + " is open to other users."));
    }
    return folder;
}

std::expected<std::filesystem::path, OsError> ensure_owner_only_folder(
    const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_os_error());
    }
    return check_owner_only_folder(folder);
}

std::expected<std::filesystem::path, OsError> create_owner_only_folder(
    const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return std::unexpected(last_os_error());
    }
    return check_owner_only_folder(folder);
}

namespace {

using FolderCheck = std::expected<std::filesystem::path, OsError> (*)(const std::filesystem::path&);

// A local socket's path is at most this long (the address's terminating zero not counted).
constexpr std::size_t socket_path_limit = sizeof(sockaddr_un::sun_path) - 1;

bool holds_socket_name(const std::filesystem::path& folder, std::size_t name_bytes) {
    return folder.native().size() + 1 + name_bytes <= socket_path_limit;
}

// A missing folder its server could make: a server starting now makes it there, so a
// client must not look further (it would find another session's program in /tmp).
bool server_would_make(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) != 0 && errno == ENOENT &&
           ::access(folder.parent_path().c_str(), W_OK | X_OK) == 0;
}

// The runtime folder when it is safe and short enough, else the temporary one;
// and when that is too long as well (a long TMPDIR), the one directly in /tmp.
// Every program of the user takes the same rule, so a client finds the folder
// its server chose.
std::expected<std::filesystem::path, OsError> pick_endpoint_folder(FolderCheck check,
                                                                   std::size_t name_bytes) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        const auto folder = std::filesystem::path(runtime) / "kelvanor";
        if (holds_socket_name(folder, name_bytes)) {
            auto checked = check(folder);
            if (checked || server_would_make(folder)) {
                return checked;
            }
        }
    }
    const std::string own_name = "kelvanor-" + std::to_string(::geteuid());
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path base =
        (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
    if (holds_socket_name(base / own_name, name_bytes)) {
        return check(base / own_name);
    }
    const auto shortest = std::filesystem::path("/tmp") / own_name;
    if (holds_socket_name(shortest, name_bytes)) {
        return check(shortest);
    }
    return std::unexpected(os_error(ENAMETOOLONG));
}

}  // namespace

std::expected<std::filesystem::path, OsError> endpoint_folder(std::size_t socket_name_bytes) {
    return pick_endpoint_folder(ensure_owner_only_folder, socket_name_bytes);
}

std::expected<std::filesystem::path, OsError> existing_endpoint_folder(
    std::size_t socket_name_bytes) {
    return pick_endpoint_folder(check_owner_only_folder, socket_name_bytes);
}

}  // namespace kelvanor::platform
