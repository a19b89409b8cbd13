#include "kelvanor-platform/owner_only_folder.hpp"

#include <sys/stat.h>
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

namespace {

using FolderCheck = std::expected<std::filesystem::path, OsError> (*)(const std::filesystem::path&);

std::expected<std::filesystem::path, OsError> pick_endpoint_folder(FolderCheck check) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        auto checked = check(std::filesystem::path(runtime) / "kelvanor");
        if (checked) {
            return checked;
        }
    }
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path base = (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
    return check(base / ("kelvanor-" + std::to_string(::geteuid())));
}

}  // namespace

std::expected<std::filesystem::path, OsError> endpoint_folder() {
    return pick_endpoint_folder(ensure_owner_only_folder);
}

std::expected<std::filesystem::path, OsError> existing_endpoint_folder() {
    return pick_endpoint_folder(check_owner_only_folder);
}

}  // namespace kelvanor::platform
