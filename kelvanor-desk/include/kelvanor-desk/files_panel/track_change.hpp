#pragma once
// Changing the track of every loaded outing at once. The laps of each outing are detected again
// against the new track on the background executor, at most four outings at a time and one
// outing per step, so no frame waits; the selection is captured first and carried over to the
// new laps. Nothing changes until every outing is done: then one commit installs the track, the
// outings' new laps and the carried selection together. An outing added or closed, or another
// track installed, while the laps were detected ends the change with a conflict and leaves the
// workspace as it was.

#include <expected>
#include <functional>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"
#include "kelvanor-desk/state/track_state.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t track_change_parallel_outings = 4;
inline constexpr const char* outings_changed_during_track_change_message =
    "The loaded outings changed while the track was applied; the workspace has not changed.";

struct TrackChangeRequest {
    std::optional<CurrentTrack> track{};  // none clears the track
    TrackSelectionPolicy selection = TrackSelectionPolicy::follow_overlap;
    bool picked_from_list = false;
    // False when the track is already current (installed elsewhere): only the laps follow it.
    bool install_track = true;
};

using TrackChangeDone = std::function<void(std::expected<void, application::ApplicationError>)>;

void change_track(kui::App& app, TrackChangeRequest request, TrackChangeDone done = {});

// The same change with the laps prepared by the analysis worker (at most four outings and 128
// laps); the worker's refusals (a track far from an outing, clearing the track of an outing
// without a recorded finish line) end the change with the workspace as it was.
struct WorkerTrackChange {
    bool allow_distant_track = false;
    bool allow_without_track = false;
};
void change_track_with_worker(kui::App& app, TrackChangeRequest request, WorkerTrackChange options,
                              TrackChangeDone done = {});

// Re-detects every outing's laps for the track that is current now, carrying the selection.
void follow_current_track(kui::App& app);

}  // namespace kelvanor::desk
