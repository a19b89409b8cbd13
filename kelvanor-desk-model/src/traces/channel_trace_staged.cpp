// Loading a staged trace one lap per step: each lap's computation is requested in one call and
// its cache installed in a later one, so that a large staged change spreads over many frames.
#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <chrono>
#include <utility>

#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"

namespace kelvanor::desk::traces {

void ChannelTrace::stage(std::shared_ptr<RefreshDeadline> deadline) {
    settled_.reset();
    staged_ = true;
    page_gate_ = std::move(deadline);
}

bool ChannelTrace::advance_staged_refresh(TraceLap lap, const PreparedChannelContext& prepared) {
    std::optional<LapCacheSlot> slot;
    if (staged_)
        slot = std::exchange(pending_cache_, std::nullopt);
    if (page_gate_ && page_gate_->lapsed(environment_->now_ms())) {
        // The frame's time is up: the waiting cache is dropped, and its lap asked for again.
        if (slot)
            cache_versions_.erase(slot->lap);
        return true;
    }
    if (slot) {
        const auto started = std::chrono::steady_clock::now();
        const bool computed = !slot->cache->running;
        install_lap_cache(slot->lap, std::move(slot->cache));
        if (computed)
            shared_->version.fetch_add(1);  // its result arrived while it waited
        record_ui_timing(*app_, UiTimingCategory::channel_cache,
                         std::chrono::steady_clock::now() - started);
        return true;
    }
    refresh_series({std::move(lap)}, false, prepared);
    return !staged_ || !pending_cache_;
}

bool ChannelTrace::advance_staged_laps(std::size_t& lap_cursor) {
    const std::vector<TraceLap> laps = drawn_laps();
    if (lap_cursor >= laps.size())
        return false;
    if (advance_staged_refresh(laps[lap_cursor]))
        ++lap_cursor;
    return true;
}

void ChannelTrace::cancel_background_work() {
    settled_.reset();
    readiness_.release();
    pending_cache_.reset();
    // Dropping a cache's task ends its computation's hand-over.
    std::erase_if(lap_caches_, [&](const auto& entry) {
        const auto& [lap, cache] = entry;
        if (cache.use_count() != 1 || !cache->running)
            return false;
        cache_versions_.erase(lap);
        return true;
    });
}

bool ChannelTrace::computing() const {
    if (pending_cache_)
        return true;
    for (const auto& [lap, cache] : lap_caches_)
        if (cache->running)
            return true;
    return false;
}

}  // namespace kelvanor::desk::traces
