#pragma once
// The folder that cloud content is downloaded into: "<application data>/downloaded-content",
// or per isolated instance "<application data>/instances/<identity>/downloaded-content".

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvanor::desk {

std::filesystem::path shared_managed_downloads_folder(const std::filesystem::path& app_data);
std::filesystem::path managed_downloads_folder(const std::filesystem::path& app_data,
                                               const std::optional<std::string>& identity);

// True for a path inside this instance's managed downloads folder or inside the shared one.
// Paths are compared after making them absolute and resolving "." and "..".
bool is_managed_download_path(const std::filesystem::path& path);
bool is_inside_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace kelvanor::desk
