#pragma once
// The start-up clean-up of the managed downloads folder: every file there that is not a recorded
// copy and that was written before this start (a download cut short, the file of a copy no longer
// listed, a temporary file of an interrupted run) is deleted, and emptied old subfolders go with
// them. Files written during this run are never touched, the folder itself always stays, and a
// link is removed as a link, never followed. The outcome only reaches the log.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "ui-framework/entity.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>

namespace kui {
class App;
}

namespace kelvanor::desk {

// File times lag the clock by up to a timer tick (two seconds on FAT): a file written just after
// the start may carry a time just before it, so the cutoff is taken this much earlier.
inline constexpr std::chrono::seconds download_cleanup_clock_lag{2};

// Deletes what lies under `folder` that is not in `keep` and was last written at or before
// `cutoff`, then every emptied subfolder last written by then; gives how many files went. A
// missing folder, or one that is a link or a file, removes nothing. Any error (listing, reading an
// entry's metadata, deleting) ends the walk and is the result; what vanished meanwhile is not one.
// `keep` holds lexically normal paths.
std::expected<std::size_t, std::string> remove_stale_files(
    const std::filesystem::path& folder, const std::set<std::filesystem::path>& keep,
    std::chrono::system_clock::time_point cutoff);

// The paths of the recorded copies of `downloads`, lexically normal; copies without a valid
// path give none.
std::set<std::filesystem::path> recorded_download_paths(const ManagedDownloads& downloads);

// Starts the clean-up of the folder of `store`: the recorded copies and the folder are taken now,
// on the UI thread, the walk runs on the background executor and its outcome is logged back on the
// UI thread ("Could not clean incomplete Orsolt Cloud downloads: {e}" as a warning, "Removed {n}
// incomplete Orsolt Cloud download file(s)" when any went).
//
// When the stored list of copies could not be read at this start (the storage refused it and the
// list started empty), nothing is deleted: every copy on disk would look unrecorded. Why is logged.
void clean_incomplete_downloads(kui::App& app, const kui::Entity<ManagedDownloads>& store,
                                std::chrono::system_clock::time_point cutoff);

}  // namespace kelvanor::desk
