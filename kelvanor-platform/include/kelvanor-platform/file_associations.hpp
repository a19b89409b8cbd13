#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-platform/os_error.hpp"

// The program's file types and its kelvanor:// links, registered for the current user. Linux
// form, in the user's XDG folders:
// - a shared MIME-info package, <data home>/mime/packages/kelvanor.xml, naming every type;
// - two desktop entries in <data home>/applications: kelvanor.desktop opens files of the
//   program's own types (`Exec=<program> %F`) and names the identifier of the program's windows
//   (`StartupWMClass`), so that the desktop finds the entry and its icon from a window;
//   kelvanor-link.desktop, hidden from menus, opens kelvanor:// links
//   (`Exec=<program> --open-url %u`);
// - the program's icon as <data home>/icons/hicolor/scalable/apps/kelvanor.svg;
// - in <config home>/mimeapps.list, our entries as the default for our own types and the link
//   scheme, only where no other program is the default, and the foreign formats offered (Added
//   Associations) without taking over their default.
namespace kelvanor::platform {

struct FileAssociation {
    std::string_view extension;
    std::string_view description;
    bool claims_default;
};

std::vector<FileAssociation> file_association_table();

// The MIME type a registered extension gets: application/x-kelvanor-<extension>.
std::string association_mime_type(std::string_view extension);

// The files entry keeps the name earlier registrations gave it: the defaults a user kept, and the
// launchers pinned to a panel, name it.
inline constexpr std::string_view desktop_entry_name = "kelvanor.desktop";
// The identifier the program's windows give the desktop (its application identifier).
inline constexpr std::string_view desktop_window_identifier = "com.orsolt-telemetry.kelvanor";
inline constexpr std::string_view link_entry_name = "kelvanor-link.desktop";
inline constexpr std::string_view url_scheme_mime_type = "x-scheme-handler/kelvanor";

// Where the registration lives: entries, package and icon under the data home, the default
// programs under the config home.
struct DesktopFolders {
    std::filesystem::path data_home;
    std::filesystem::path config_home;
};

// `$XDG_DATA_HOME` and `$XDG_CONFIG_HOME`, with their usual places under the home folder; none
// without a home folder.
std::optional<DesktopFolders> desktop_folders();

// The icon an installation carries beside the program: kelvanor.svg in the program's folder.
std::filesystem::path program_icon_path(const std::filesystem::path& executable);

// Registers the program for the current user; does nothing when KELVANOR_SKIP_FILE_ASSOCIATIONS
// is set (whatever its value). Files are written whole and renamed into place; a path that a
// desktop entry cannot hold (control characters) is refused before anything is written.
std::expected<void, OsError> register_file_associations(const std::filesystem::path& executable,
                                                        const DesktopFolders& folders);

// Removes the registration when its entry starts this program (or there is none); a
// registration that another installation made is left alone. Only our own lines of
// mimeapps.list go, and the file with them when nothing else is left in it. Not affected by
// the skip variable.
std::expected<void, OsError> unregister_file_associations(const std::filesystem::path& executable,
                                                          const DesktopFolders& folders);

// Tells the desktop that the registration changed: rebuilds the MIME database and the desktop
// entries' cache under the data home with the desktop's own tools where they are installed
// (their failures are ignored). A cache whose sources are all gone goes with its folder, so a
// removal leaves the data home as it found it.
void notify_desktop_of_associations(const DesktopFolders& folders);

}  // namespace kelvanor::platform
