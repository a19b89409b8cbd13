/*
 * Works out the upload staging path below the user's cache folder and prepares that folder for its
 * owner alone, turning a failure into a message.
 */
#include "kelvanor-desk/orsolt_cloud/upload_staging_folder.hpp"

#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-platform/owner_only_folder.hpp"

namespace kelvanor::desk {

std::optional<std::filesystem::path> upload_staging_path() {
    const auto cache = platform::user_cache_folder();
    return cache ? std::optional(*cache / "Kelvanor" / "upload-staging") : std::nullopt;
}

std::expected<std::filesystem::path, std::string> upload_staging_folder() {
    const auto path = upload_staging_path();
    if (!path)
        return std::unexpected(std::string("Could not prepare the upload folder: no home folder"));
    std::error_code error;
    // Makes only the parents; the last folder is left to ensure_owner_only_folder, whose failure
    // is the one reported.
    std::filesystem::create_directories(path->parent_path(), error);
    auto folder = platform::ensure_owner_only_folder(*path);
    if (!folder)
        return std::unexpected("Could not prepare the upload folder: " + folder.error().message);
    return *folder;
}

}  // namespace kelvanor::desk
