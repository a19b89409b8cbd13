/*
 * Registers the program with a Linux desktop for one user and takes that registration back. One
 * table of extensions feeds the MIME package, the files entry and the mimeapps.list changes, so
 * the three agree on type names. Registering builds the texts first, then writes each through a
 * temporary file, with mimeapps.list last. Unregistering first compares the installed Exec line
 * with the one this executable would get, and leaves everything alone when they differ. Nothing
 * here refreshes the desktop's caches; notify_desktop_of_associations does that separately.
 */
#include "kelvanor-platform/file_associations.hpp"

#include <cstdlib>
#include <fstream>

#include "desktop_entries.hpp"
#include "kelvanor-platform/known_folders.hpp"
#include "mime_apps_list.hpp"

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view package_path = "mime/packages/kelvanor.xml";
constexpr std::string_view icon_path = "icons/hicolor/scalable/apps/kelvanor.svg";
constexpr std::string_view icon_file_name = "kelvanor.svg";

// Replaces the target by renaming a finished temporary over it. The temporary sits in the same
// folder, so the rename stays on one file system and a reader meets either the old text or the new
// one, not half of it. The inner block closes the stream before the rename.
std::expected<void, OsError> write_whole(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    const fs::path temporary = path.string() + ".kelvanor-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(temporary, error);
            return std::unexpected(os_error_text("Cannot write " + temporary.string()));
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        // The code is saved first because the remove below reuses the same error object and would
        // overwrite it.
        const int code = error.value();
        fs::remove(temporary, error);
        return std::unexpected(os_error(code));
    }
    return {};
}

std::optional<std::string> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path mime_apps_path(const DesktopFolders& folders) {
    return folders.config_home / "mimeapps.list";
}

// Splits the table by claims_default: "kln" is claimed as application/x-kelvanor-kln for the files
// entry, while "ibt" is only offered. The link scheme's type is claimed for the link entry, which
// has its own Exec line with --open-url.
OurMimeApps our_mime_apps() {
    OurMimeApps ours;
    ours.offering_entry = desktop_entry_name;
    for (const FileAssociation& row : file_association_table()) {
        if (row.claims_default) {
            ours.claimed.emplace_back(association_mime_type(row.extension), desktop_entry_name);
        } else {
            ours.offered.push_back(association_mime_type(row.extension));
        }
    }
    ours.claimed.emplace_back(url_scheme_mime_type, link_entry_name);
    return ours;
}

// The icon is copied when the installation carries one; a program without it gets entries
// without a picture rather than no registration.
std::expected<void, OsError> install_icon(const fs::path& executable, const fs::path& data_home) {
    const auto icon = read_all(program_icon_path(executable));
    if (!icon) {
        return {};
    }
    return write_whole(data_home / icon_path, *icon);
}

// Our registration, or none at all: a files entry that starts another program belongs to
// another installation.
bool registration_is_ours(const std::string& exec_program, const DesktopFolders& folders) {
    const auto entry = read_all(folders.data_home / "applications" / desktop_entry_name);
    // Only the Exec lines are compared, so an entry whose comment or type list differs still
    // counts as ours. With no entry present the answer is also yes, which lets a removal that
    // stopped halfway be finished.
    return !entry || exec_line_of(*entry) == exec_line_of(files_entry_text(exec_program));
}

// Removes the folders a registration made that are now empty, up to (not including) the data
// home.
void remove_empty_folders(fs::path folder, const fs::path& stop) {
    std::error_code error;
    const auto inside = [&] {
        // From the data home, mime/packages gives "mime/packages", its parent "mime", and the data
        // home itself ".", which ends the climb. A path outside starts with "..".
        const fs::path relative = folder.lexically_relative(stop);
        return !relative.empty() && relative != "." && *relative.begin() != "..";
    };
    // A folder that does not exist makes is_empty set the error, which ends the loop too.
    while (inside() && fs::is_empty(folder, error) && !error) {
        if (!fs::remove(folder, error) || error) {
            return;
        }
        folder = folder.parent_path();
    }
}

}  // namespace

// Extensions carry no dot: the glob adds "*." and the MIME type adds its own prefix.
std::vector<FileAssociation> file_association_table() {
    return {
        {"kln", "Kelvanor Telemetry File", true},
        {"xkln", "Kelvanor Telemetry and Video File", true},
        {"akln", "Kelvanor Append Telemetry File", true},
        {"ibt", "iRacing Telemetry File", false},
        {"duckdb", "Le Mans Ultimate Telemetry File", false},
        {"vbo", "VBOX Telemetry File", false},
        {"ktrck", "Kelvanor Track File", true},
        {"klo", "Kelvanor Layout File", true},
        {"kpg", "Kelvanor Page File", true},
        {"kws", "Kelvanor Workspace File", true},
    };
}

std::string association_mime_type(std::string_view extension) {
    return "application/x-kelvanor-" + std::string(extension);
}

std::optional<DesktopFolders> desktop_folders() {
    auto data = local_application_data_folder();
    auto config = roaming_application_data_folder();
    if (!data || !config) {
        return std::nullopt;
    }
    return DesktopFolders{.data_home = std::move(*data), .config_home = std::move(*config)};
}

fs::path program_icon_path(const fs::path& executable) {
    return executable.parent_path() / icon_file_name;
}

std::expected<void, OsError> register_file_associations(const fs::path& executable,
                                                        const DesktopFolders& folders) {
    // Being set is enough, even to an empty value; the call then reports success with nothing
    // written.
    if (std::getenv("KELVANOR_SKIP_FILE_ASSOCIATIONS") != nullptr) {
        return {};
    }
    const auto exec_program = exec_program_word(executable);
    if (!exec_program) {
        return std::unexpected(exec_program.error());
    }
    const fs::path applications = folders.data_home / "applications";
    const std::pair<fs::path, std::string> files[] = {
        {folders.data_home / package_path, mime_package_text()},
        {applications / desktop_entry_name, files_entry_text(*exec_program)},
        {applications / link_entry_name, link_entry_text(*exec_program)},
    };
    // The first failure ends the registration; files already written stay, and a later call
    // overwrites them.
    for (const auto& [path, text] : files) {
        if (auto written = write_whole(path, text); !written) {
            return written;
        }
    }
    if (auto icon = install_icon(executable, folders.data_home); !icon) {
        return icon;
    }
    const auto mime_apps = read_all(mime_apps_path(folders)).value_or("");
    return write_whole(mime_apps_path(folders), mime_apps_with_ours(mime_apps, our_mime_apps()));
}

std::expected<void, OsError> unregister_file_associations(const fs::path& executable,
                                                          const DesktopFolders& folders) {
    const auto exec_program = exec_program_word(executable);
    if (!exec_program || !registration_is_ours(*exec_program, folders)) {
        return {};  // a path no entry can hold never registered anything
    }
    std::error_code error;
    const fs::path applications = folders.data_home / "applications";
    for (const fs::path& file : {applications / desktop_entry_name, applications / link_entry_name,
                                 folders.data_home / package_path, folders.data_home / icon_path}) {
        // A file already gone is no error here. The applications folder survives the first pass
        // while the link entry is still in it, and can go on the second.
        fs::remove(file, error);
        remove_empty_folders(file.parent_path(), folders.data_home);
    }
    const auto mime_apps = read_all(mime_apps_path(folders));
    if (!mime_apps) {
        return {};
    }
    const auto kept = mime_apps_without(
        *mime_apps, {std::string(desktop_entry_name), std::string(link_entry_name)});
    if (!kept) {
        fs::remove(mime_apps_path(folders), error);
        return {};
    }
    // An unchanged list is not rewritten.
    return kept == mime_apps ? std::expected<void, OsError>{}
                             : write_whole(mime_apps_path(folders), *kept);
}

}  // namespace kelvanor::platform
