#include "kelvanor-desk/orsolt_cloud/upload_staging_folder.hpp"

#include "kelvanor-platform/owner_only_folder.hpp"

namespace kelvanor::desk {

std::expected<std::filesystem::path, std::string> upload_staging_folder(
    const std::filesystem::path& data_folder) {
    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    auto folder = platform::ensure_owner_only_folder(data_folder / upload_staging_folder_name);
    if (!folder) {
        return std::unexpected("Could not prepare the upload folder: " + folder.error().message);
    }
    return *folder;
}

}  // namespace kelvanor::desk
