// Rebuilding the desktop's caches of MIME types and desktop entries after the registration
// changed, with the tools the desktop itself ships (shared-mime-info, desktop-file-utils).

#include <system_error>

#include "kelvanor-platform/file_associations.hpp"
#include "waited_program.hpp"

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

bool holds_file_ending(const fs::path& folder, std::string_view ending) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().ends_with(ending)) {
            return true;
        }
    }
    return false;
}

void remove_if_empty(const fs::path& folder) {
    std::error_code error;
    if (fs::is_empty(folder, error) && !error) {
        fs::remove(folder, error);
    }
}

// Everything in the MIME folder but its packages is built from them: with no package left,
// the whole folder is a cache of nothing.
void refresh_mime_database(const fs::path& data_home) {
    const fs::path mime = data_home / "mime";
    std::error_code error;
    if (!fs::exists(mime, error)) {
        return;
    }
    if (!holds_file_ending(mime / "packages", ".xml")) {
        fs::remove_all(mime, error);
        return;
    }
    (void)run_and_wait("update-mime-database", {mime.string()});  // failures are the desktop's
}

void refresh_desktop_entry_cache(const fs::path& data_home) {
    const fs::path applications = data_home / "applications";
    std::error_code error;
    if (!fs::exists(applications, error)) {
        return;
    }
    if (!holds_file_ending(applications, ".desktop")) {
        fs::remove(applications / "mimeinfo.cache", error);
        remove_if_empty(applications);
        return;
    }
    (void)run_and_wait("update-desktop-database", {applications.string()});  // likewise
}

}  // namespace

void notify_desktop_of_associations(const DesktopFolders& folders) {
    refresh_mime_database(folders.data_home);
    refresh_desktop_entry_cache(folders.data_home);
}

}  // namespace kelvanor::platform
