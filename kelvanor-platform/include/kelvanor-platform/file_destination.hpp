#pragma once

#include <filesystem>

namespace kelvanor::platform {

// True for paths that name a device or a network share rather than a file on
// a local file system: here the `//host/...` form and the kernel's device and
// process trees (/dev, /proc, /sys).
bool is_device_or_network_path(const std::filesystem::path& path);

}  // namespace kelvanor::platform
