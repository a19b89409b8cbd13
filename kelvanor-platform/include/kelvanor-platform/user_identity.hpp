#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// The text that identifies the current user to the endpoint naming: the user
// id in decimal on this platform.
std::expected<std::string, OsError> current_user_identity();

// The identity of an installation for the endpoint naming: the user identity,
// a colon and the canonical folder path. Paths are case-sensitive here, so the
// path keeps its letter case (two folders differing only in case are two
// installations).
std::expected<std::string, OsError> ipc_identity_text(const std::filesystem::path& folder);

}  // namespace kelvanor::platform
