/*
 * Builds a text that names a user and a folder together, such as 1000:/srv/data, from the
 * effective user id and the canonical path.
 */
#include "kelvanor-platform/user_identity.hpp"

#include <unistd.h>

#include <system_error>

namespace kelvanor::platform {

std::expected<std::string, OsError> current_user_identity() {
    return std::to_string(::geteuid());
}

std::expected<std::string, OsError> ipc_identity_text(const std::filesystem::path& folder) {
    auto user = current_user_identity();
    if (!user) {
        return std::unexpected(user.error());
    }
    std::error_code error;
    // Resolves links and dots, so two spellings of one folder give the same text; the folder must
    // exist.
    const auto canonical = std::filesystem::canonical(folder, error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    return *user + ":" + canonical.string();
}

}  // namespace kelvanor::platform
