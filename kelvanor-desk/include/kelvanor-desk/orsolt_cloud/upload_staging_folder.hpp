#pragma once
// Where a lap or an outing is written before it is uploaded: "Kelvanor/upload-staging" in the
// user's own cache folder ($XDG_CACHE_HOME when it is absolute, else ~/.cache), readable by the
// user alone (0700), so that no other local user sees the telemetry while it is sent. The
// shared temporary folder is never used for it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::desk {

// The folder's place, read from the environment at each call; none without a home.
std::optional<std::filesystem::path> upload_staging_path();

// The folder, made when missing; the reason when it cannot be made or is not the user's alone.
std::expected<std::filesystem::path, std::string> upload_staging_folder();

}  // namespace kelvanor::desk
