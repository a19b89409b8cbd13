#pragma once
// The app-wide picture of the user's script library: one entry per script file of the library
// folder, and the math channels and script aggregations they offer. It starts from the list
// kept under "math-channels" (so the scripts are there before the folder is read again), makes
// sure the folder exists, scans it in the background and then keeps in step with it: a change
// on disk (another editor saving a script) is scanned 300 ms after the last event of a burst.
//
// At most one scan runs at a time; requests during a scan collapse into one more scan after
// it. A scan that fails keeps the current entries. Every applied scan notifies the entity,
// emits LibraryScriptsChanged with the files whose entries changed, and is kept for the next
// run. UI thread only; scans run on the background executor.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/math_channels/library_watcher.hpp"
#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds library_quiet_period{300};
// The published area of the library's scripts.
inline constexpr std::string_view scripts_area = "scripts";

// The list as it is kept under "math-channels".
struct StoredLibraryScripts {
    std::vector<std::shared_ptr<const LibraryScript>> scripts;
};
template <>
struct PersistedForm<StoredLibraryScripts> {
    static std::expected<StoredLibraryScripts, std::string> decode(const Json& value);
    static Json encode(const StoredLibraryScripts& value);
};

// The files of an applied scan whose entries changed or went away.
struct LibraryScriptsChanged {
    std::set<std::string> files;
};

struct MathChannelRegistry {
    std::vector<MathChannelChoice> math_channels{};
    std::vector<AggregationChoice> aggregations{};
    std::filesystem::path root{};
    LibraryScripts scripts =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
    bool scanning = false;
    bool loaded = false;
    bool rescan_pending = false;
    std::uint64_t scans_applied = 0;

    static MathChannelRegistry from_persisted(
        std::vector<std::shared_ptr<const LibraryScript>> scripts, std::filesystem::path root);

    // Schedules a scan (or one more after the running one).
    static void rescan(kui::App& app);
};

struct MathChannelRegistryEntity {
    kui::Entity<MathChannelRegistry> entity;
    std::shared_ptr<LibraryWatcher> watcher{};
};

// "<documents>/Kelvanor/math-channels", else "<local data>/Kelvanor/math-channels", else (no home
// folder at all) a new private folder in the temporary folder, for this run.
std::filesystem::path default_math_channel_root();

// Creates the registry from the persistent storage's launch value, creates the folder in the
// background (writing the script kit's examples and editor files into it when the stored stamp
// is not this program's kit), then scans and watches it. `root` replaces the default (tests).
void install_math_channel_registry(kui::App& app,
                                   std::optional<std::filesystem::path> root = std::nullopt);

// The library as last scanned; none before the registry is installed. A new scan
// replaces the shared list, so its identity tells whether the library was republished.
LibraryScripts current_library_scripts(const kui::App& app);

// Starts the watcher of the registry's folder (once).
void watch_math_channel_library(kui::App& app);

}  // namespace kelvanor::desk
