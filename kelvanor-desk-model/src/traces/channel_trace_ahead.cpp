// Computing laps ahead for a live trace: a hidden trace that computes them exactly as the live
// one would, so that its caches can be handed over and the live trace keeps them instead of
// computing the laps again once they are drawn.
#include <utility>

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {

std::optional<ChannelTrace> ChannelTrace::ahead_for_laps(const TraceSnapshot& snapshot,
                                                         std::vector<TraceLap> laps) const {
    if (!unchanged_since(snapshot))
        return std::nullopt;
    ChannelTrace ahead(style_snapshot(), false, *app_, *environment_);
    // The same inputs as this trace's own computations, so that its caches pass for this
    // trace's; the shared cells carry their results' arrival to this trace's readers.
    ahead.shared_ = shared_;
    ahead.generation_ = generation_;
    ahead.reference_lap_ = reference_lap_;
    ahead.lap_focus_ = lap_focus_;
    ahead.x_axis_ = x_axis_;
    ahead.unit_system_ = unit_system_;
    ahead.color_by_ = color_by_;
    ahead.collect_readouts_ = collect_readouts_;
    ahead.collect_statistics_ = collect_statistics_;
    ahead.fixed_laps_ = std::move(laps);
    ahead.page_gate_ = nullptr;
    ahead.staged_ = true;
    ahead.suspended_ = false;
    ahead.readiness_.open();
    return ahead;
}

bool ChannelTrace::adopt_lap_caches(ChannelTrace& ahead) {
    settled_.reset();
    if (ahead.pending_cache_) {
        LapCacheSlot slot = std::move(*ahead.pending_cache_);
        ahead.pending_cache_.reset();
        ahead.install_lap_cache(slot.lap, std::move(slot.cache));
    }
    bool took = false;
    for (auto& [lap, cache] : ahead.lap_caches_) {
        const auto version = ahead.cache_versions_.find(lap);
        if (version == ahead.cache_versions_.end() || lap_caches_.contains(lap))
            continue;
        lap_caches_.emplace(lap, std::move(cache));
        cache_versions_.insert_or_assign(lap, version->second);
        took = true;
    }
    ahead.lap_caches_.clear();
    ahead.cache_versions_.clear();
    if (took)
        shared_->version.fetch_add(1);
    return took;
}

}  // namespace kelvanor::desk::traces
