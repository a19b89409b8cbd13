#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

// The program's file types and its kelvanor:// links, registered for the
// current user. Linux form: a shared MIME-info package
// (<data home>/mime/packages/kelvanor.xml), a desktop entry
// (<data home>/applications/kelvanor.desktop) listing every type and the URL
// scheme, and default-application lines in <data home>/applications/mimeapps.list
// for the program's own formats, only where no other program is the default.
// Foreign formats are offered without taking over their default.
namespace kelvanor::platform {

struct FileAssociation {
    std::string_view extension;
    std::string_view description;
    bool claims_default;
};

std::vector<FileAssociation> file_association_table();

// The MIME type a registered extension gets: application/x-kelvanor-<extension>.
std::string association_mime_type(std::string_view extension);

inline constexpr std::string_view desktop_entry_name = "kelvanor.desktop";

// Does nothing when KELVANOR_SKIP_FILE_ASSOCIATIONS is set. Files are written
// whole and renamed into place.
std::expected<void, OsError> register_file_associations(const std::filesystem::path& executable,
                                                        const std::filesystem::path& data_home);
// Removes the package, the desktop entry and only our own default lines.
std::expected<void, OsError> unregister_file_associations(const std::filesystem::path& data_home);

}  // namespace kelvanor::platform
