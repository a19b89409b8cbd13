// Growing a live lap's cached series in place as its samples arrive: the change is evaluated on
// the touched samples only and appended, or spliced in from the first changed sample.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/series_chunk_building.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"

namespace kelvanor::desk::traces {

using telemetry::LapAxis;
using telemetry::LapHandle;
using telemetry::SamplePositions;

namespace {

constexpr std::uint8_t kAppended = 0;
constexpr std::uint8_t kRewritten = 1;
constexpr std::uint8_t kRewrittenToEnd = 3;

struct LiveRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool append = true;
};

std::optional<LiveRange> range_of(const LapChange& change, const TraceLap& lap,
                                  const TraceEnvironment& environment) {
    if (change.kind == kAppended) {
        if (change.previous_sample_count >= change.sample_count)
            return std::nullopt;
        return LiveRange{change.previous_sample_count, change.sample_count, true};
    }
    if (change.kind != kRewritten && change.kind != kRewrittenToEnd)
        return std::nullopt;
    if (lap.kind != TraceLapKind::Live)
        return std::nullopt;
    const auto clipped =
        environment.live_lap_sample_range(lap, change.changed_from, change.changed_to);
    if (!clipped)
        return std::nullopt;
    const auto [first, end] = *clipped;
    if (first > change.previous_sample_count || end > change.sample_count)
        return std::nullopt;
    if (change.kind == kRewritten && !(first < end))
        return std::nullopt;
    return LiveRange{first, change.sample_count, false};
}

}  // namespace

std::optional<LapCacheUpdate> ChannelTrace::live_update(const TraceLap& lap,
                                                        const LapChange& change) const {
    const std::optional<telemetry::scripting::Channel> channel = effective_channel();
    if (!channel)
        return std::nullopt;
    const auto range = range_of(change, lap, *environment_);
    const auto data = environment_->read_lap(lap);
    if (!range || !data || !data->view)
        return std::nullopt;
    const telemetry::LapView& view = *data->view;
    const SamplePositions positions =
        view.sample_positions(LapAxis::Time, -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity());
    if (range->end > positions.size())
        return std::nullopt;
    const auto quantity = channel_quantity(*channel, view);
    if (!quantity)
        return std::nullopt;
    const LapAxis axis = environment_->x_axis();
    const auto recorded = cache_version(lap);
    LapHandle reference;
    if (const auto reference_lap = environment_->reference_lap()) {
        if (const auto reference_data = environment_->read_lap(*reference_lap);
            reference_data && reference_data->view)
            reference = telemetry::offset_lap(reference_data->view->share(), axis,
                                              recorded ? recorded->offset : 0.0);
    }
    auto values = values_sample_by_sample(*channel, view, reference.view.get(), positions,
                                          range->first, range->end, axis);
    if (!values)
        return std::nullopt;
    const ChunkOptions options{
        .x_axis = axis,
        .unit =
            resolve_display_unit(*quantity, display_unit_override_, environment_->unit_system()),
        .collect_readouts = collect_readouts_,
        .collect_statistics = collect_statistics_,
    };
    LapCacheUpdate update;
    update.chunk = chunk_from_values(view, positions, range->first, std::move(*values), options);
    update.expected_samples = change.previous_sample_count;
    update.append_mode = range->append;
    update.first_sample = range->first;
    update.has_discontinuity =
        std::any_of(update.chunk.discontinuities.begin(), update.chunk.discontinuities.end(),
                    [](std::uint8_t f) { return f != 0; });
    return update;
}

bool ChannelTrace::commit_live_update(const TraceLap& lap, const LapChange& change,
                                      LapCacheUpdate update) {
    settled_.reset();
    const auto recorded = cache_version(lap);
    if (!recorded || recorded->lap_revision >= change.revision)
        return false;
    if (recorded->lap_revision + 1 != change.revision) {
        // A notice that skips revisions must cover the whole gap itself.
        const auto merged = environment_->changes_since(lap, recorded->lap_revision);
        if (lap.kind != TraceLapKind::Live || !merged || merged->status == kNoChangeStatus ||
            !merged->same_change(change))
            return false;
    }
    const LapCacheHandle cache = lap_cache(lap);
    if (!cache)
        return false;
    update.expected_version = *recorded;
    update.new_version = *recorded;
    update.new_version.lap_revision = change.revision;
    if (!apply_lap_cache_update(cache->result, cache->stale, update))
        return false;
    record_cache_version(lap, update.new_version);
    shared_->version.fetch_add(1);
    return true;
}

bool ChannelTrace::extend_lap_series(const LapChange& change) {
    const auto laps = drawn_laps();
    const auto lap = std::find_if(laps.begin(), laps.end(),
                                  [&](const TraceLap& l) { return l.identity == change.lap_id; });
    if (lap == laps.end())
        return false;
    auto update = live_update(*lap, change);
    return update && commit_live_update(*lap, change, std::move(*update));
}

std::optional<LapChanges> ChannelTrace::lap_changes_since(const TraceLap& lap,
                                                          const ChannelCacheVersion& known) const {
    const LapCacheHandle cache = lap_cache(lap);
    if (!cache || !cache->result)
        return std::nullopt;
    return traces::lap_changes_since(*cache->result, known);
}

std::optional<AppendedStatistics> ChannelTrace::appended_statistics_since(
    const TraceLap& lap, const ChannelCacheVersion& known) const {
    const LapCacheHandle cache = lap_cache(lap);
    if (!cache || !cache->result)
        return std::nullopt;
    return traces::appended_statistics_since(*cache->result, known);
}

bool ChannelTrace::latest_update_matches(const LapChange& change) const {
    const std::vector<TraceLap> drawn = drawn_laps();
    const auto lap = std::find_if(drawn.begin(), drawn.end(),
                                  [&](const TraceLap& l) { return l.identity == change.lap_id; });
    const LapCacheHandle cache = lap == drawn.end() ? nullptr : lap_cache(*lap);
    if (!cache || !cache->result)
        return false;
    const VersionedChannelCache& result = *cache->result;
    const auto brought = [&](const auto& history) {
        return !history.empty() && history.back().new_version.lap_revision == change.revision;
    };
    if (change.kind == kAppended)
        return brought(result.append_history);
    if (change.kind == kRewritten || change.kind == kRewrittenToEnd)
        return brought(result.splice_history);
    return false;
}

std::optional<AppendedPoints> ChannelTrace::appended_points_since(
    const TraceLap& lap, const ChannelCacheVersion& known) const {
    const LapCacheHandle cache = lap_cache(lap);
    if (!cache || !cache->result)
        return std::nullopt;
    return traces::appended_points_since(*cache->result, known);
}

}  // namespace kelvanor::desk::traces
