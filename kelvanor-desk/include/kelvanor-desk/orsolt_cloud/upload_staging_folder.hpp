#pragma once
// Where a lap or an outing is written before it is uploaded: "upload-staging" in the program's
// data folder, readable by its user alone (0700), so that no other local user sees the
// telemetry while it is sent. The shared temporary folder is never used for it.

#include <expected>
#include <filesystem>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* upload_staging_folder_name = "upload-staging";

// The folder below `data_folder`, made when missing; the reason when it cannot be made or is
// not the user's alone.
std::expected<std::filesystem::path, std::string> upload_staging_folder(
    const std::filesystem::path& data_folder);

}  // namespace kelvanor::desk
