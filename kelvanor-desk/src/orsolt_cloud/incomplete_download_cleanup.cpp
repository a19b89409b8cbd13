#include "kelvanor-desk/orsolt_cloud/incomplete_download_cleanup.hpp"

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"

#include "kelvanor-platform/held_files.hpp"
#include "telemetry-lib/util/log.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

#include <functional>
#include <system_error>
#include <utility>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;

constexpr const char* log_target = "kelvanor_desk::orsolt_cloud";

using Removed = std::expected<std::size_t, std::string>;

std::string failure(const fs::path& path, const std::string& reason) {
    return path.string() + ": " + reason;
}

// What one walk carries down into every folder it visits.
struct StaleFileWalk {
    const fs::path& root;
    const std::set<fs::path>& keep;
    std::chrono::system_clock::time_point cutoff;

    bool is_old(std::chrono::system_clock::time_point last_write) const {
        return last_write <= cutoff;
    }

    // A file (or a link, or anything that is not a folder) of an earlier run that no copy owns.
    Removed remove_entry(const fs::path& path, const platform::FileMetadata& entry) const {
        if (keep.contains(path) || !is_old(entry.last_write))
            return 0;
        std::error_code error;
        if (fs::remove(path, error))
            return 1;
        if (error && error != std::errc::no_such_file_or_directory)
            return std::unexpected(failure(path, error.message()));
        return 0;  // gone meanwhile
    }

    // An old folder goes once it is empty; one still holding something simply stays.
    void remove_if_empty(const fs::path& folder,
                         std::chrono::system_clock::time_point last_write) const {
        if (folder == root || !is_old(last_write))
            return;
        std::error_code error;
        fs::remove(folder, error);  // not empty, or gone meanwhile: nothing to do
    }

    Removed walk(const fs::path& folder, std::chrono::system_clock::time_point last_write) const {
        std::size_t count = 0;
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::path path = folder / entries->path().filename();
            const auto entry = platform::metadata_no_follow(path);
            if (!entry)
                return std::unexpected(failure(path, entry.error().message));
            Removed removed = 0;
            if (entry->kind == FileKind::directory)
                removed = walk(path, entry->last_write);
            else if (entry->kind != FileKind::missing)
                removed = remove_entry(path, *entry);
            if (!removed)
                return removed;
            count += *removed;
        }
        if (error)
            return std::unexpected(failure(folder, error.message()));
        remove_if_empty(folder, last_write);
        return count;
    }
};

void log_outcome(const Removed& removed) {
    auto log = telemetry::module_logger(log_target);
    if (!removed)
        log->warn("Could not clean incomplete Orsolt Cloud downloads: {}", removed.error());
    else if (*removed > 0)
        log->info("Removed {} incomplete Orsolt Cloud download file(s)", *removed);
}

}  // namespace

Removed remove_stale_files(const fs::path& folder, const std::set<fs::path>& keep,
                           std::chrono::system_clock::time_point cutoff) {
    fs::path root = folder.lexically_normal();
    if (!root.has_filename())
        root = root.parent_path();  // "folder/" would name what a link there points at
    const auto own = platform::metadata_no_follow(root);
    if (!own)
        return std::unexpected(failure(root, own.error().message));
    if (own->kind != FileKind::directory)
        return 0;  // missing, or not a real folder of ours: nothing to clean
    return StaleFileWalk{.root = root, .keep = keep, .cutoff = cutoff}.walk(root, own->last_write);
}

std::set<fs::path> recorded_download_paths(const ManagedDownloads& downloads) {
    std::set<fs::path> paths;
    for (const ManagedDownload& download : downloads.downloads)
        if (const auto path = downloads.local_path(download))
            paths.insert(path->lexically_normal());
    return paths;
}

void clean_incomplete_downloads(kui::App& app, const kui::Entity<ManagedDownloads>& store,
                                std::chrono::system_clock::time_point cutoff) {
    const auto* storage = app.try_global<PersistentStorage>();
    if (storage && storage->launch_value_refused(managed_downloads_key)) {
        telemetry::module_logger(log_target)
            ->warn(
                "Did not clean incomplete Orsolt Cloud downloads: the list of downloaded copies "
                "could not be read at this start, so every copy would look unrecorded");
        return;
    }
    const ManagedDownloads& downloads = store.read(app);
    if (downloads.folder.empty())
        return;  // no folder of our own to clean
    // The walk owns its copies of the folder and the recorded paths: it never touches the entity,
    // and a task dropped with the app leaves it nothing dangling.
    std::function<Removed()> walk = [folder = downloads.folder,
                                     keep = recorded_download_paths(downloads),
                                     cutoff] { return remove_stale_files(folder, keep, cutoff); };
    app.foreground()
        .spawn([walk = std::move(walk), &app]() mutable {
            return [](std::function<Removed()> job, kui::App& a) -> kui::Task<void> {
                const Removed removed = co_await a.background().compute(std::move(job));
                log_outcome(removed);
            }(std::move(walk), app);
        })
        .detach();  // runs once, to its end; only the log hears of it
}

}  // namespace kelvanor::desk
