#pragma once
// Changing the track of every loaded outing at once. The laps of each outing are detected again
// against the new track on the background executor, at most four outings at a time and one
// outing per step, so no frame waits; the selection is captured first and carried over to the
// new laps. Every channel trace is then rebuilt against the new laps in bounded steps while the
// old ones stay on screen. Nothing changes until all of that is done: then one commit installs
// the track, the outings' new laps, the carried selection and the rebuilt traces together, so no
// plot is blank in between. An outing added or closed, another track installed, or the selection
// changed, while the laps were detected or the traces rebuilt, ends the change with a conflict
// and leaves the workspace as it was.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t track_change_parallel_outings = 4;
inline constexpr const char* outings_changed_during_track_change_message =
    "The loaded outings changed while the track was applied; the workspace has not changed.";
inline constexpr const char* prepared_reference_ineligible_message =
    "The prepared reference is not eligible.";
// The worker's preparation was dropped (its loop stopped) before it answered.
inline constexpr const char* track_preparation_closed_message =
    "Track preparation closed without a result.";

struct TrackChangeRequest {
    std::optional<CurrentTrack> track{};  // none clears the track
    TrackSelectionPolicy selection = TrackSelectionPolicy::follow_overlap;
    bool picked_from_list = false;
    // False when the track is already current (installed elsewhere): only the laps follow it.
    bool install_track = true;
    // Without a new track, outings already timed against the current one are left out unless
    // this is set (a source configured again is timed anew).
    bool every_outing = false;
    // A command's track is installed with the origin it names (its source text and flag, and
    // whether it came from the cloud) in place of `picked_from_list`.
    std::optional<track_state::ActiveTrackOrigin> origin{};
    // Where the carried selection's change comes from, for the selection's listeners: 0 the
    // user, 1 or 2 an assistant's command.
    ChangeOrigin selection_origin = 0;
};

using TrackChangeDone = std::function<void(std::expected<void, application::ApplicationError>)>;

void change_track(kui::App& app, TrackChangeRequest request, TrackChangeDone done = {});

// The same change with the laps prepared by the analysis worker (at most four outings and 128
// laps); the worker's refusals (a track far from an outing, clearing the track of an outing
// without a recorded finish line) end the change with the workspace as it was.
struct PreparedTrackChange;
struct SourceConfigurationChange;

// What a change keeps once it has committed or ended without committing (the views' rebuilt
// channel data, the video panel's clips, the carried selection, the new outings' lap entities,
// the global optimal lap's new holder, the outings' data it read), let go of by its caller a
// piece per call.
class RetainedTrackChange {
  public:
    virtual ~RetainedTrackChange() = default;
    // Which piece the next call lets go of: 1 the views' channel data, 2 the video panel's
    // clips, 3 the carried selection, 4 the new outings' laps, 5 the laps built for an outing
    // the change ended within, 6 the global optimal lap's new holder, 7 the rest.
    virtual std::uint16_t retained_phase() const = 0;
    // False while the change still runs, and once nothing is left.
    virtual bool has_retained_work() const = 0;
    virtual void release() = 0;
    // The change given up: the views' channel data still computing for it stops at once,
    // before its next step ends the change.
    virtual void cancel() = 0;
};

struct WorkerTrackChange {
    bool allow_distant_track = false;
    bool allow_without_track = false;
    // The outings' published laps may still follow the last track installed: the worker's
    // preparation is tried again until they do (the window's own changes, made in a row).
    bool wait_for_publication = false;
    // A track file for the worker to read ({"kind":"file", path, file_revision}) in place of the
    // request's track; the track it read is installed.
    std::optional<application::Json> file_choice{};
    // One outing's channel configuration changed with it: the reconfigured outing replaces the
    // loaded one at the commit.
    std::shared_ptr<const SourceConfigurationChange> configuration{};
    // The selection to leave behind in place of the one captured (an undo or redo).
    std::optional<TrackSelectionPlan> target{};
    // Runs on the UI thread before every step after the worker's result is read back (the
    // traces are rebuilt against the new laps in steps) and before the commit; an error ends
    // the change with the workspace as it was.
    std::function<std::expected<void, application::ApplicationError>()> check{};
    // Runs on the UI thread with the worker's result and the selection captured at the start,
    // just before the commit; an error ends the change with the workspace as it was.
    std::function<std::expected<void, application::ApplicationError>(const PreparedTrackChange&,
                                                                     const TrackSelectionPlan&)>
        before_commit{};
    // Runs in the worker's job, off the UI thread, once the worker's result is there and before
    // it is read back here; an error ends the change with the workspace as it was.
    std::function<std::expected<void, application::ApplicationError>(const PreparedTrackChange&)>
        alongside_worker{};
    // Given, the change stops once the worker's result is read back and hands over the commit
    // to run when the caller may commit (its outcome still reaches `done`); dropped, nothing
    // changes.
    std::function<void(std::function<void()> commit)> on_ready{};
    // Given, a result that changes nothing (the same track and origin, no outing reconfigured,
    // every outing's laps as they are, the selection kept) builds no lap entity: its commit only
    // checks, tells this in place of installing anything, and then reaches `done`.
    std::function<void()> on_unchanged{};
    // Given, it is handed at once the change's retained handle: what the change keeps once it
    // ended is then let go of only through it (the rest over the loop's turns should the handle
    // go first).
    std::function<void(std::shared_ptr<RetainedTrackChange>)> on_retained{};
    // Cancelled when the caller gives the change up: the worker's preparation stops.
    application::JobToken job{};
    // The assistant client the worker's job runs for; nil for the program itself.
    application::Uuid client{};
};
void change_track_with_worker(kui::App& app, TrackChangeRequest request, WorkerTrackChange options,
                              TrackChangeDone done = {});

// Re-detects every outing's laps for the track that is current now, carrying the selection.
void follow_current_track(kui::App& app);

}  // namespace kelvanor::desk
