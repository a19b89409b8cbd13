// A trace recomputed by the script reload lane: its laps are computed for the script's new
// channel away from the UI thread, then adopted in one go, so the plot never shows a blank
// trace while the new script runs.

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {

using telemetry::scripting::Channel;

std::vector<std::pair<TraceLap, LapCacheRequest>> ChannelTrace::reload_requests(
    const Channel& channel) const {
    std::vector<std::pair<TraceLap, LapCacheRequest>> requests;
    const Channel drawn = drawn_channel(channel);
    if (!reference_lap_ && drawn.requires_reference_lap())
        return requests;
    std::optional<LapData> reference;
    if (reference_lap_)
        reference = read_lap(*reference_lap_, nullptr);
    const std::optional<std::uint64_t> reference_revision =
        reference ? std::optional(reference->revision) : std::nullopt;
    for (const TraceLap& lap : drawn_laps()) {
        std::optional<LapData> data = read_lap(lap, nullptr);
        if (!data || !data->view)
            continue;
        ChannelCacheVersion version = version_for(lap, data, drawn, reference_revision);
        version.generation = generation_ + 1;  // what adopting the channel starts
        requests.emplace_back(
            lap,
            LapCacheRequest{
                .version = version,
                .lap = data->view,
                .reference_lap = reference && drawn.uses_reference() ? reference->view : nullptr,
                .reference_offset = version.offset,
                .channel = drawn,
                .x_axis = x_axis_,
                .display_unit_override = display_unit_override_,
                .unit_system = unit_system_,
                .collect_readouts = collect_readouts_,
                .collect_statistics = collect_statistics_,
            });
    }
    return requests;
}

std::size_t ChannelTrace::adopt_reloaded_channel(
    Channel channel, std::vector<std::pair<TraceLap, VersionedChannelCache>> computed) {
    channel_ = std::move(channel);
    ++generation_;
    clear_caches();
    const Channel drawn = drawn_channel(*channel_);
    std::optional<LapData> reference;
    if (reference_lap_)
        reference = read_lap(*reference_lap_, nullptr);
    const std::optional<std::uint64_t> reference_revision =
        reference ? std::optional(reference->revision) : std::nullopt;
    std::size_t installed = 0;
    for (auto& [lap, cache] : computed) {
        const ChannelCacheVersion version =
            version_for(lap, read_lap(lap, nullptr), drawn, reference_revision);
        if (version != cache.version)
            continue;  // the lap moved on while it was computed
        auto state = std::make_shared<LapCacheState>();
        state->result = std::move(cache);
        state->running = false;
        cache_versions_[lap] = version;
        install_lap_cache(lap, std::move(state));
        ++installed;
    }
    shared_->version.fetch_add(1);
    environment_->request_redraw();
    return installed;
}

}  // namespace kelvanor::desk::traces
