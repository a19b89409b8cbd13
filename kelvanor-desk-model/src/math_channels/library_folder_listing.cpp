// The script library's listing: every ".luau" and ".lua" file under the root, read whole,
// apart from type declarations.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "kelvanor-desk-model/math_channels/library_scan.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

// A ".d.luau" file declares types for the editor (the script kit writes one beside the
// examples); it runs nothing, so it is no script of the library.
bool is_script_file(const fs::path& path) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string extension = lower(path.extension().string());
    if (extension == ".luau" && lower(path.stem().extension().string()) == ".d")
        return false;
    return extension == ".luau" || extension == ".lua";
}

std::string library_path(const fs::path& root, const fs::path& path) {
    return path.lexically_relative(root).generic_string();
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(std::string("the file cannot be opened"));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::unexpected(std::string("the file cannot be read"));
    return std::move(text).str();
}

void list_folder(const fs::path& root, const fs::path& folder, LibraryFolderListing& listing) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        listing.unreadable_folders.push_back(folder == root ? "" : library_path(root, folder));
        return;
    }
    for (const auto& entry : entries) {
        std::error_code status_error;
        // Linked folders are not followed: a link back up would list the library forever.
        if (entry.is_directory(status_error) && !entry.is_symlink(status_error)) {
            list_folder(root, entry.path(), listing);
            continue;
        }
        if (!is_script_file(entry.path()) || !entry.is_regular_file(status_error))
            continue;
        const std::string name = library_path(root, entry.path());
        const auto size = entry.file_size(status_error);
        if (!status_error && size > library_file_size_limit) {
            listing.refused.push_back({name, "The script is larger than " +
                                                 std::to_string(library_file_size_limit >> 20) +
                                                 " MiB."});
            continue;
        }
        listing.files.push_back({name, entry.path(), read_text(entry.path())});
    }
}

}  // namespace

std::expected<LibraryFolderListing, std::string> list_script_library(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(root, error))
        return std::unexpected("the library folder " + root.string() + " does not exist");
    LibraryFolderListing listing;
    list_folder(root, root, listing);
    std::sort(listing.files.begin(), listing.files.end(),
              [](const auto& a, const auto& b) { return a.file_name < b.file_name; });
    return listing;
}

}  // namespace kelvanor::desk
