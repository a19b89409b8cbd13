#pragma once
// Reading the user's script library into registry entries, off the UI thread.
//
// The listing is the library scan's: ".luau" and ".lua" files sorted by their library path,
// outside the folders the library keeps for itself; a file it cannot read, or one larger than
// the source limit, becomes an entry marked read_failed that keeps its earlier source and
// declaration. A scan then builds one entry per file, reusing the previous entry of every file
// whose source and required modules did not change, so that only changed files are parsed
// again.

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

struct ListedScriptFile {
    std::string file_name;
    std::filesystem::path path;
    std::expected<std::string, std::string> content;  // or the read error
};

struct RefusedScriptFile {
    std::string file_name;
    std::string message;
};

struct LibraryFolderListing {
    std::vector<ListedScriptFile> files;
    std::vector<std::string> unreadable_folders;  // library paths ("" is the root itself)
    std::vector<RefusedScriptFile> refused;
};

std::expected<LibraryFolderListing, std::string> list_script_library(
    const std::filesystem::path& root);

// The modules a script requires, directly or through other modules, from the library's
// sources; a require that finds no module is left out.
script_modules::ScriptModules resolve_script_modules(const std::string& file_name,
                                                     const std::string& source,
                                                     const script_modules::ModuleSources& sources);

// A math channel the library offers: `entry_name` is its entry's name in the library (the
// script's file name), unique, which names the choice; `label` is the text it is shown under,
// its declared name made unique with the file name, which two entries may still share.
struct MathChannelChoice {
    std::string entry_name{};
    std::string label;
    telemetry::scripting::ScriptedMathChannel channel;
};
struct AggregationChoice {
    std::string file_name;
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> aggregation;
};

struct LibraryScanResult {
    std::vector<std::shared_ptr<const LibraryScript>> scripts{};
    std::vector<MathChannelChoice> math_channels{};
    std::vector<AggregationChoice> aggregations{};
    std::set<std::string> changed_files{};  // gone or changed; added files are not named
};

LibraryScanResult scan_listing(const LibraryFolderListing& listing,
                               const std::vector<std::shared_ptr<const LibraryScript>>& previous);

// The choices the entries offer (labels made unique with the file name).
void derive_choices(LibraryScanResult& result);

std::expected<LibraryScanResult, std::string> scan_library(
    const std::filesystem::path& root,
    const std::vector<std::shared_ptr<const LibraryScript>>& previous);

}  // namespace kelvanor::desk
