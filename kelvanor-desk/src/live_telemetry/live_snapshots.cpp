/*
 * Takes snapshots of a live outing and turns them into telemetry files away from the UI thread.
 * The snapshot is taken inside an update of the outing and cached under the storage revision, so
 * requests at an unchanged revision share one object. Its file is made once, by the background job
 * or by whoever asks first.
 */
#include "kelvanor-desk/live_telemetry/live_snapshots.hpp"

#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {

// The lock is held through the conversion, so a second caller waits and gets the same file instead
// of converting a snapshot already moved from. Later calls find snapshot_ empty and return the
// kept file_.
telemetry::FileHandle PendingLiveSnapshot::file() {
    std::lock_guard lock(mutex_);
    if (snapshot_) {
        file_ = std::make_shared<const telemetry::TelemetryFile>(
            std::move(*snapshot_).into_telemetry_file());
        snapshot_.reset();
    }
    return file_;
}

namespace {

// The copy of the sealed samples runs off the UI thread; a snapshot nobody holds any more is
// left as it is.
void make_file_in_background(kui::App& app, const SharedLiveSnapshot& snapshot) {
    app.background().run([weak = std::weak_ptr<PendingLiveSnapshot>(snapshot)] {
        if (auto held = weak.lock())
            (void)held->file();
    });
}

}  // namespace

// Gives null when the outing has no live state or its controller holds no outing yet.
SharedLiveSnapshot live_snapshot(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    SharedLiveSnapshot taken;
    bool fresh = false;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        if (!state.live || !state.live->controller.outing())
            return;
        const telemetry::LiveOuting& live = *state.live->controller.outing();
        // Frames are applied on this thread: the revision read here is the one the snapshot sees.
        const telemetry::TelemetryRevision revision = live.storage().read()->revision;
        std::optional<LiveSnapshotCache>& cached = state.live->snapshot_cache;
        if (cached && cached->revision == revision) {
            taken = cached->snapshot;
            return;
        }
        taken = std::make_shared<PendingLiveSnapshot>(live.snapshot());
        cached = LiveSnapshotCache{.revision = revision, .snapshot = taken};
        fresh = true;
    });
    // Only a new snapshot needs a job; a cached one had its job started when it was taken.
    if (fresh)
        make_file_in_background(app, taken);
    return taken;
}

}  // namespace kelvanor::desk::live_telemetry

namespace kelvanor::desk::live_telemetry {

// Gives null for an empty or reversed range as well as for an outing that is not live.
SharedLiveSnapshot live_range_snapshot(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                                       kui::EntityId lap, std::uint64_t start, std::uint64_t end) {
    SharedLiveSnapshot taken;
    bool fresh = false;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        if (!state.live || !state.live->controller.outing() || start >= end)
            return;
        const telemetry::LiveOuting& live = *state.live->controller.outing();
        const telemetry::TelemetryRevision revision = live.storage().read()->revision;
        std::deque<LiveRangeSnapshot>& cached = state.live->range_snapshots;
        // All four values must match. A new revision therefore misses even for the same lap and
        // range, and entries of older revisions stay until they are pushed out.
        for (const LiveRangeSnapshot& entry : cached)
            if (entry.lap == lap && entry.revision == revision && entry.start == start &&
                entry.end == end) {
                taken = entry.snapshot;
                return;
            }
        // A snapshot let go of here is made into a file only if someone still holds it.
        if (cached.size() == live_range_snapshot_limit)
            cached.pop_front();
        taken = std::make_shared<PendingLiveSnapshot>(live.snapshot_range(start, end));
        // New entries go to the back and a hit does not move its entry, so the one dropped at the
        // limit is the oldest taken, not the least recently used.
        cached.push_back(
            {.lap = lap, .revision = revision, .start = start, .end = end, .snapshot = taken});
        fresh = true;
    });
    if (fresh)
        make_file_in_background(app, taken);
    return taken;
}

}  // namespace kelvanor::desk::live_telemetry
