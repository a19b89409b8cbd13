#pragma once
// Standalone copies of a live outing's samples for whoever needs the outing as a file of its
// own (an export): a snapshot taken on the UI thread, made into a file on the background
// executor, and handed out again while the outing's data has not changed.

#include <cstdint>
#include <mutex>
#include <optional>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/live/live_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
struct LoadedOuting;
}

namespace kelvanor::desk::live_telemetry {

// A snapshot on its way to becoming a file. The first caller of `file` makes it (the
// background task, or a reader that comes before it); every later one gets the same file.
class PendingLiveSnapshot {
  public:
    explicit PendingLiveSnapshot(telemetry::LiveSnapshot snapshot)
        : snapshot_(std::move(snapshot)) {}

    telemetry::FileHandle file();

  private:
    std::mutex mutex_;
    std::optional<telemetry::LiveSnapshot> snapshot_;
    telemetry::FileHandle file_;
};

using SharedLiveSnapshot = std::shared_ptr<PendingLiveSnapshot>;

// The outing's last whole snapshot and the data revision it was taken at.
struct LiveSnapshotCache {
    telemetry::TelemetryRevision revision = 0;
    SharedLiveSnapshot snapshot;
};

// A snapshot of the samples [start, end) of the outing, taken for one of its laps.
struct LiveRangeSnapshot {
    kui::EntityId lap = 0;
    telemetry::TelemetryRevision revision = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    SharedLiveSnapshot snapshot;
};
inline constexpr std::size_t live_range_snapshot_limit = 8;

// The whole outing as a pending file: the cached one while the outing's data revision is the
// one it was taken at, else a new one, made into a file in the background. A snapshot the cache
// lets go of is made into a file only if someone still holds it. None when the outing is not
// live or its stream has not started.
SharedLiveSnapshot live_snapshot(kui::App& app, const kui::Entity<LoadedOuting>& outing);

// The samples [start, end) of the outing as a pending file, for one of its laps: the cached one
// taken for that lap and range while the outing's data revision is unchanged, else a new one.
// The outing keeps the last 8 such snapshots; a ninth lets go of the one taken first. None when
// the outing is not live, its stream has not started or the range holds no sample.
SharedLiveSnapshot live_range_snapshot(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                                       kui::EntityId lap, std::uint64_t start, std::uint64_t end);

}  // namespace kelvanor::desk::live_telemetry
