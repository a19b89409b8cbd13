/*
 * Names the folders that hold managed downloads, one shared and one for each instance identity,
 * and tells whether a path lies in them. The test compares normalized absolute paths as text and
 * does not resolve symbolic links.
 */
#include "kelvanor-desk-model/state/managed_download_folder.hpp"

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view downloads_folder_name = "downloaded-content";

std::filesystem::path normal_absolute(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    // If no absolute form can be had, the path is compared as given.
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

std::filesystem::path shared_managed_downloads_folder(const std::filesystem::path& app_data) {
    return app_data / downloads_folder_name;
}

std::filesystem::path managed_downloads_folder(const std::filesystem::path& app_data,
                                               const std::optional<std::string>& identity) {
    if (!identity)
        return shared_managed_downloads_folder(app_data);
    return app_data / "instances" / *identity / downloads_folder_name;
}

bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto inner = normal_absolute(path);
    const auto outer = normal_absolute(folder);
    // Compared element by element, so "/data/dl2" is not inside "/data/dl", while the folder
    // itself counts as inside. For "/data/dl/" the walk stops at the empty last element, which the
    // second test below accepts.
    auto [folder_end, path_at] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    // A trailing separator of the folder shows as one empty last element.
    return folder_end == outer.end() ||
           (std::next(folder_end) == outer.end() && folder_end->empty());
}

bool is_managed_download_path(const std::filesystem::path& path) {
    const auto app_data = application_data_folder();
    // An instance with an identity also recognizes the shared folder.
    return is_inside_folder(path, managed_downloads_folder(app_data, instance_identity())) ||
           is_inside_folder(path, shared_managed_downloads_folder(app_data));
}

}  // namespace kelvanor::desk
