/*
 * Turns a Local origin into ManagedDownload when is_managed_download_path accepts the path;
 * another given origin is returned without testing the path.
 */
#include "kelvanor-desk/root/file_origin.hpp"

#include "kelvanor-desk-model/state/managed_download_folder.hpp"

namespace kelvanor::desk::root {

FileOrigin resolve_file_origin(const std::filesystem::path& path, FileOrigin given) {
    if (given == FileOrigin::Local && is_managed_download_path(path)) {
        return FileOrigin::ManagedDownload;
    }
    return given;
}

}  // namespace kelvanor::desk::root
