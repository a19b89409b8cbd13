#pragma once
// A live outing in the files panel: a loaded outing whose data grows from the frames of its
// connection. Its LiveOutingLink keeps the connection's controller, whether the outing follows
// its newest lap and which lap following put into the selection. The coordinator drives it in
// turns: events first, frames next, and at the end of the turn the collected changes go out
// to the views: the outing's file grows in place and its lap entities are created, grown and
// completed as the live laps are.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/live_telemetry/controller.hpp"
#include "kelvanor-desk/live_telemetry/live_snapshots.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::live_telemetry {

// The lap following put into (or found in) the selection; only an owned one may later be
// replaced or removed by following.
struct FollowTarget {
    kui::EntityId lap = 0;
    bool owned = false;
    friend bool operator==(const FollowTarget&, const FollowTarget&) = default;
};

struct LiveOutingLink {
    LiveController controller;
    bool following = false;
    bool owns_cursor = false;
    std::optional<FollowTarget> follow_target{};
    // The telemetry source identity of the stream, once announced.
    std::optional<application::Uuid> source{};
    // Whether the outing's start was compared with the current track (once, at its first
    // position, or at its first sample while no track is loaded).
    bool track_checked = false;
    // The samples looked at for that first position so far.
    std::uint64_t track_looked_at = 0;
    // The connection asked for the stream's own track information: the laps are found with the
    // stream's finish point, never the program's loaded track.
    bool stream_track = false;
    // The last whole snapshot handed out, reused while the outing's data is unchanged.
    std::optional<LiveSnapshotCache> snapshot_cache{};
    // The last range snapshots handed out for its laps, the oldest first.
    std::deque<LiveRangeSnapshot> range_snapshots{};
};

// The empty in-memory outing of a new connection: five empty channels of the system "kln".
telemetry::FileHandle build_live_outing(const std::string& name);

// A new live outing fed by the connection's events; not yet in the files panel.
kui::Entity<LoadedOuting> create_live_outing(kui::App& app, const std::string& name,
                                             std::shared_ptr<LiveEvents> events,
                                             CancellationToken attach_token,
                                             std::shared_ptr<const LiveOrigin> origin);

const LiveOutingLink* live_link(const kui::App& app, const kui::Entity<LoadedOuting>& outing);

// The track the link's laps follow: the program's loaded track, or none for a link that uses
// the stream's own track information.
telemetry::TrackHandle followed_track(const kui::App& app, const LiveOutingLink& link);

// The outing's steps of one coordinator turn. Each returns whether anything changed.
bool begin_live_turn(kui::App& app, const kui::Entity<LoadedOuting>& outing);
bool apply_live_frames(kui::App& app, const kui::Entity<LoadedOuting>& outing);
bool end_live_turn(kui::App& app, const kui::Entity<LoadedOuting>& outing);

// The outing goes on without a new track: its laps are found anew against the track in use now
// (none: the stream's own finish point) at once, without waiting for a track choice; a track
// chosen later is taken up by the next turn. Nothing for an outing that is not live.
void continue_live_without_new_track(kui::App& app, const kui::Entity<LoadedOuting>& outing);

// An outing whose first position lies far from the current track offers the track choice in
// the main window, once; so does its first sample while no track is loaded. Until a position
// comes, nothing opens and the next update looks again.
void offer_live_track_choice(kui::App& app, const kui::Entity<LoadedOuting>& outing);

// The newest live lap (the running lap, else the last completed one).
std::optional<kui::Entity<RevisionedLap>> newest_live_lap(const kui::App& app,
                                                          const kui::Entity<LoadedOuting>& outing);

}  // namespace kelvanor::desk::live_telemetry
