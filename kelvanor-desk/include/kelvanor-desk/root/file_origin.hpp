#pragma once
// Where a path handed to the root view came from, and what that makes of it. A file the user
// opened (dialog, drop, launch) is Local; a Local file that lies inside the managed downloads
// folder counts as a managed download, whose folder is never remembered for the next dialog.

#include <cstdint>
#include <filesystem>

namespace kelvanor::desk::root {

enum class FileOrigin : std::uint8_t { Local = 0, ManagedDownload = 1, DeviceDownload = 2 };

// ManagedDownload and DeviceDownload stay as given; a Local path inside the managed downloads
// folder becomes ManagedDownload.
FileOrigin resolve_file_origin(const std::filesystem::path& path, FileOrigin given);

// A file is managed when its resolved origin is not Local.
inline bool is_managed_origin(FileOrigin resolved) {
    return resolved != FileOrigin::Local;
}

}  // namespace kelvanor::desk::root
