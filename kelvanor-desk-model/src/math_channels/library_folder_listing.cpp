// The script library's listing: the library scan (under the library lock, after finishing or
// reporting unfinished saves) read into the registry's listing. Folders the library keeps for
// itself (the script kit's examples, the trash, the save state) are never entered, so the kit's
// examples stay reference files to read and copy, not scripts the program runs.
#include <variant>

#include "kelvanor-application/scripts/library_writes.hpp"
#include "kelvanor-desk-model/math_channels/library_scan.hpp"

namespace kelvanor::desk {

std::expected<LibraryFolderListing, std::string> list_script_library(
    const std::filesystem::path& root) {
    auto scan = application::scan_script_library(root);
    if (!scan)
        return std::unexpected(scan.error().message);
    LibraryFolderListing listing;
    for (auto& script : scan->scripts) {
        // A file that could not be read is listed with its error; one over the source limit and
        // a stuck save of a missing file are refused, keeping what was known of them.
        if (const auto* message = std::get_if<std::string>(&script.source)) {
            if (script.read_failed)
                listing.files.push_back({script.path, script.file, std::unexpected(*message)});
            else
                listing.refused.push_back({script.path, *message});
            continue;
        }
        const auto& bytes = *std::get<application::ScriptBytes>(script.source);
        listing.files.push_back(
            {script.path, script.file, std::string(bytes.begin(), bytes.end())});
    }
    listing.unreadable_folders = std::move(scan->skipped);
    return listing;
}

}  // namespace kelvanor::desk
