#include "kelvanor-desk/orsolt_cloud/upload_staging_folder.hpp"

#include "kelvanor-platform/owner_only_folder.hpp"

#include <cstdlib>

namespace kelvanor::desk {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;  // a relative entry would follow the current folder
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> upload_staging_path() {
    std::optional<std::filesystem::path> cache = absolute_variable("XDG_CACHE_HOME");
    if (!cache) {
        const auto home = absolute_variable("HOME");
        if (!home)
            return std::nullopt;
        cache = *home / ".cache";
    }
    return *cache / "Kelvanor" / "upload-staging";
}

std::expected<std::filesystem::path, std::string> upload_staging_folder() {
    const auto path = upload_staging_path();
    if (!path)
        return std::unexpected(std::string("Could not prepare the upload folder: no home folder"));
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    auto folder = platform::ensure_owner_only_folder(*path);
    if (!folder)
        return std::unexpected("Could not prepare the upload folder: " + folder.error().message);
    return *folder;
}

}  // namespace kelvanor::desk
