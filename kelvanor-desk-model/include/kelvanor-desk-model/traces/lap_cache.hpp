#pragma once
// One lap's computed series for a trace, with the inputs it was computed from, and the
// background computation that builds it from a captured request.

#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk::traces {

// A scripted channel's view of the lap's storage: its sample count and whether it holds data.
struct StorageStamp {
    std::uint64_t sample_count = 0;
    bool has_data = false;
    friend bool operator==(const StorageStamp&, const StorageStamp&) = default;
};

// Offsets are compared bit for bit: a NaN offset is the same as itself, so a lap placed at one
// is not computed again on every refresh, and -0 differs from +0.
inline bool same_offset(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The inputs one lap's cache was computed from.
struct ChannelCacheVersion {
    std::optional<std::uint64_t> reference;  // the reference lap's data revision
    std::optional<StorageStamp> storage;     // scripted channels only
    std::uint64_t lap_revision = 0;
    std::optional<std::uint64_t> reference_identity;  // channels measured against a reference
    double offset = 0.0;
    std::uint64_t generation = 0;

    friend bool operator==(const ChannelCacheVersion& a, const ChannelCacheVersion& b) {
        return a.same_placement(b) && a.storage == b.storage && a.lap_revision == b.lap_revision;
    }
    // Same placement: equal apart from the data revisions.
    bool same_placement(const ChannelCacheVersion& other) const {
        return reference == other.reference && reference_identity == other.reference_identity &&
               same_offset(offset, other.offset) && generation == other.generation;
    }
};

using SharedPoints = std::shared_ptr<const std::vector<SeriesPoint>>;
using SharedStatistics = std::shared_ptr<const std::vector<ReadoutValue>>;

// One applied append of a growing lap.
struct AppendRecord {
    ChannelCacheVersion old_version;
    ChannelCacheVersion new_version;
    std::optional<SeriesPoint> last_statistic_before;
    SharedPoints appended_points;
    SharedStatistics appended_statistics;
    bool has_discontinuity = false;
};

// One applied splice: a rewritten tail.
struct SpliceRecord {
    ChannelCacheVersion old_version;
    ChannelCacheVersion new_version;
    std::optional<SeriesPoint> last_statistic_kept;
    SharedPoints removed_points;
    SharedPoints appended_points;
    SharedStatistics removed_statistics;
    SharedStatistics appended_statistics;
    bool has_discontinuity = false;
};

inline constexpr std::size_t kHistoryRecords = 256;

struct VersionedChannelCache {
    ChannelCacheVersion version;
    LapSeries series;
    std::deque<AppendRecord> append_history;  // the latest kHistoryRecords, oldest first
    std::deque<SpliceRecord> splice_history;
    std::uint64_t script_progress = 0;
};

// An incremental change for one lap's cache.
struct LapCacheUpdate {
    SeriesChunk chunk;
    ChannelCacheVersion expected_version;
    std::uint64_t expected_samples = 0;
    bool append_mode = true;
    std::uint64_t first_sample = 0;  // splices cut back to it
    ChannelCacheVersion new_version;
    bool has_discontinuity = false;
};

// Applies the update when the cache holds a result of the expected version and sample count;
// false (nothing changed) otherwise or when the series refuses the chunk.
bool apply_lap_cache_update(std::optional<VersionedChannelCache>& cache, bool stale,
                            const LapCacheUpdate& update);

// The net change of a lap since a known version.
struct LapChanges {
    ChannelCacheVersion from_version;
    ChannelCacheVersion to_version;
    std::optional<SeriesPoint> last_statistic_kept;
    SharedPoints removed_points;
    SharedPoints appended_points;
    SharedStatistics removed_statistics;
    SharedStatistics appended_statistics;
    bool has_discontinuity = false;
};

// Walks the histories from the known version to the cache's; nothing when they cannot bridge
// it (another generation, records dropped, more than 512 steps) or nothing changed.
std::optional<LapChanges> lap_changes_since(const VersionedChannelCache& cache,
                                            const ChannelCacheVersion& known);

// The appends that lead from a known version to the cache's, oldest first: empty when the cache
// still has the known version; nothing when only a splice or a new computation leads there (the
// known state was rewritten), or the records were dropped.
std::optional<std::vector<AppendRecord>> append_records_since(const VersionedChannelCache& cache,
                                                              const ChannelCacheVersion& known);

// The statistic samples appended since a known version, for a reader that keeps a running
// state over them (a script aggregate): what to feed it and the version it then stands at.
struct AppendedStatistics {
    ChannelCacheVersion version;
    std::optional<SeriesPoint> last_statistic_before;
    SharedStatistics statistics;
    bool has_discontinuity = false;
};
// Nothing when nothing was appended since, or the appends cannot bridge the known version.
std::optional<AppendedStatistics> appended_statistics_since(const VersionedChannelCache& cache,
                                                            const ChannelCacheVersion& known);

// The points appended since a known version, for a reader that pairs or bins them as they come
// (the scatter): what to add and the version it then stands at.
struct AppendedPoints {
    ChannelCacheVersion version;
    SharedPoints points;
    bool has_discontinuity = false;
};
// Nothing when nothing was appended since, or the appends cannot bridge the known version.
std::optional<AppendedPoints> appended_points_since(const VersionedChannelCache& cache,
                                                    const ChannelCacheVersion& known);

using LapViewPtr = std::shared_ptr<const telemetry::LapView>;

// Everything a lap's computation needs, owned by the background task.
struct LapCacheRequest {
    ChannelCacheVersion version;
    LapViewPtr lap;
    LapViewPtr reference_lap;
    double reference_offset = 0.0;
    telemetry::scripting::Channel channel = telemetry::scripting::BaseChannel::Speed;
    telemetry::LapAxis x_axis = telemetry::LapAxis::Time;
    std::optional<ConcreteUnit> display_unit_override;
    UnitSet unit_system = UnitSet::Metric;
    bool collect_readouts = false;
    bool collect_statistics = false;
};

// Evaluates the channel at every sample of the lap in its display unit and builds the series.
// Nothing when there is no lap view, the channel cannot be evaluated on the lap, or the
// channel has no quantity there. Missing data inside the lap is never a failure: it gives
// absent values, gap markers and segment breaks.
std::optional<VersionedChannelCache> compute_lap_cache(const LapCacheRequest& request);

}  // namespace kelvanor::desk::traces
