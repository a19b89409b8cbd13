#pragma once
// A workspace restore in progress: the document's outings that are still loading and the saved
// laps, reference, highlighted lap and cursor position that wait for them. The saved laps are
// selected together, in the document's order, once no outing is still loading, or 60 seconds
// after the last arrival when none arrived since; the laps still unbound then are given up. A newer
// restore replaces this one, and results of the replaced one are dropped. An outing from the cloud
// loads from its copy in the managed downloads folder; one whose copy is not there is downloaded
// again and waited for. While nobody is signed in to the cloud neither its copy nor its download
// can be had: it waits for the sign-in first. Either wait ends 120 seconds after the restore
// began, or when the session ends first, and the outing is then given up. Nothing of this is
// shown to the user: an outing that cannot be had is logged and left out.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::seconds restore_lap_deadline{60};
inline constexpr std::chrono::seconds restore_download_deadline{120};

// A cloud outing without its copy waits for someone to sign in to the cloud, whose downloads
// hold its copy and who could fetch it, or for its download; both within
// `restore_download_deadline` of the restore. One given up stays in the workspace as saved, so
// it is looked for again the next time the workspace opens.
enum class CloudWait { none, for_sign_in, for_download };

struct PendingOuting {
    application::records::workspace_document::WorkspaceOuting saved{};
    std::optional<kui::WeakEntity<LoadedOuting>> arrived{};
    bool failed = false;  // missing or unreadable: its laps are never bound
    // From the cloud and without its copy yet: what it waits for.
    CloudWait waiting = CloudWait::none;
    bool download_requested = false;              // its download was asked for
    std::optional<std::filesystem::path> file{};  // what it loads from, once that is known
};

// The track a restore set, with the document's record it came from: while that track is still
// the current one, a capture saves the record again as it was read.
struct RestoredTrack {
    telemetry::TrackHandle track{};
    application::records::workspace_document::WorkspaceTrack saved{};
};

struct WorkspaceRestore {
    std::vector<PendingOuting> outings{};                            // in document order
    application::records::workspace_document::WorkspaceLaps laps{};  // what is still unbound
    std::uint64_t added = 0;
    // The saved laps are bound from now on although outings are still loading: no outing
    // arrived for `restore_lap_deadline`.
    bool laps_due = false;
    std::optional<RestoredTrack> track{};
    // Binds again each time the global optimal lap is computed anew, while a saved one waits.
    kui::Subscription optimal_watch{};
};

struct WorkspaceRestoreState {
    std::shared_ptr<WorkspaceRestore> current{};
};

// Installs the restore and starts loading its outings.
void start_outing_restore(kui::App& app, std::shared_ptr<WorkspaceRestore> restore);

// Loads the cloud outings of the current restore that wait for their download and whose copy
// has now arrived in the managed downloads folder; asks for the download of each other one not
// asked for yet (the session may still have been connecting when it began to wait).
void resume_waiting_cloud_outings(kui::App& app);
// Someone signed in to the cloud: the current restore's outings of that cloud that waited for a
// sign-in load from their copies, and those without one have their download asked for and wait
// for it for what is left of the restore's deadline.
void settle_awaited_cloud_outings(kui::App& app, const std::string& environment);
// The cloud session ended: the cloud outings still waiting are given up (logged), with the laps
// that wait for them.
void give_up_awaited_cloud_outings(kui::App& app);

// The loaded outings changed: the saved laps, reference and highlighted lap the current restore
// still waits for are bound to what the arrived outings hold now. A saved lap of an outing whose
// laps are still to be found again (for a track set while it loaded) waits for them. With
// nothing waiting it does nothing.
void resume_workspace_restore(kui::App& app);

// Whether the current restore is loading an outing from the file: a download arriving as that
// file is not opened a second time.
bool workspace_restore_loads(const kui::App& app, const std::filesystem::path& file);

// Adds what the restore still waits for to a capture: its outings that have not arrived (unless
// an outing of the same source is there) and the laps that wait for them.
void keep_pending_restore(
    const kui::App& app,
    std::vector<application::records::workspace_document::WorkspaceOuting>& outings,
    application::records::workspace_document::WorkspaceLaps& laps);

}  // namespace kelvanor::desk
