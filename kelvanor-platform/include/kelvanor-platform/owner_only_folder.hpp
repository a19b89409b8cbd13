#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// Creates the folder (mode 0700) when it is missing, then checks that it is a
// real directory (not a link), owned by the current user, with no group or
// other permission bits. Anything else is refused: another user could then
// place or watch our endpoint.
std::expected<std::filesystem::path, OsError> ensure_owner_only_folder(
    const std::filesystem::path& folder);

// Makes a new folder (mode 0700) that passes the same checks. A folder or file
// already there under that name is refused, never reused: whoever made it may
// still hold or watch what it would receive.
std::expected<std::filesystem::path, OsError> create_owner_only_folder(
    const std::filesystem::path& folder);

// The same checks for a folder that must already exist.
std::expected<std::filesystem::path, OsError> check_owner_only_folder(
    const std::filesystem::path& folder);

// The folder that holds this user's local endpoints: `$XDG_RUNTIME_DIR/kelvanor`
// when that variable names an absolute path and the folder passes the checks,
// else `<TMPDIR or /tmp>/kelvanor-<uid>`. A folder in which a socket named with
// `socket_name_bytes` bytes would pass the local socket path limit is passed
// over, down to `/tmp/kelvanor-<uid>`; "File name too long" when even that is
// too long. The folder returned passes ensure_owner_only_folder.
std::expected<std::filesystem::path, OsError> endpoint_folder(std::size_t socket_name_bytes = 0);

// The endpoint folder by the same rules, without creating it: what a client
// uses, since only a listener has a reason to make the folder.
std::expected<std::filesystem::path, OsError> existing_endpoint_folder(
    std::size_t socket_name_bytes = 0);

}  // namespace kelvanor::platform
