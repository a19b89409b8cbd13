/*
 * Reads a library script as text, or returns the message of the step that failed.
 */
#include "kelvanor-desk/scripts_window/library_script_text.hpp"

#include "kelvanor-application/scripts/library_paths.hpp"

namespace kelvanor::desk {

std::expected<std::string, std::string> read_library_script_text(const std::filesystem::path& root,
                                                                 const std::string& path) {
    // Resolved against the root first; a path that fails here is never read.
    auto file = application::resolve_library_script_path(root, path);
    if (!file)
        return std::unexpected(file.error().message);
    auto bytes = application::read_script_file(*file);
    if (!bytes)
        return std::unexpected(bytes.error().message);
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace kelvanor::desk
