/*
 * Classifies a path from its text alone; links on disk are not resolved.
 */
#include "kelvanor-platform/file_destination.hpp"

#include <string>

namespace kelvanor::platform {

bool is_device_or_network_path(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.starts_with("//")) {
        return true;
    }
    const std::filesystem::path normal = path.lexically_normal();
    for (const char* tree : {"/dev", "/proc", "/sys"}) {
        // A relative path gives an empty result, /dev itself gives ".", and /home gives "../home".
        const auto relative = normal.lexically_relative(tree);
        if (!relative.empty() && *relative.begin() != "..") {
            return true;
        }
    }
    return false;
}

}  // namespace kelvanor::platform
