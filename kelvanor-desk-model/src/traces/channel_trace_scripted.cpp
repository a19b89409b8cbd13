// Growing a live lap's series of a scripted math channel: the script runs again over the grown
// lap in the background, and its new values are appended, or spliced in from the first sample
// the new output changed. A result that no longer fits the cache marks it stale, so the next
// refresh computes the lap whole.
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/scripted_live_update.hpp"

#include <algorithm>

#include "telemetry-lib/laps/offset_lap.hpp"

namespace kelvanor::desk::traces {
namespace {

LapCacheUpdate update_from(const ScriptedLapUpdate& result, const ChannelCacheVersion& expected,
                           std::uint64_t previous_samples, const ChannelCacheVersion& version) {
    LapCacheUpdate update;
    update.chunk = result.chunk;
    update.expected_version = expected;
    update.expected_samples = previous_samples;
    update.append_mode = result.first_sample == previous_samples;
    update.first_sample = result.first_sample;
    update.new_version = version;
    update.has_discontinuity =
        std::any_of(result.chunk.discontinuities.begin(), result.chunk.discontinuities.end(),
                    [](std::uint8_t flag) { return flag != 0; });
    return update;
}

}  // namespace

bool ChannelTrace::updates_script_in_place(const TraceLap& lap, const ChannelCacheVersion& version,
                                           const std::optional<LapData>& data,
                                           const telemetry::scripting::Channel& channel,
                                           const std::optional<LapData>& reference) {
    const auto* math = channel.math();
    if (staged_ || lap.kind != TraceLapKind::Live || !math || !math->scripted_channel() || !data ||
        !data->view)
        return false;
    const LapCacheHandle cache = lap_cache(lap);
    const auto recorded = cache_version(lap);
    if (!cache || cache->running || cache->stale || !cache->result || !recorded ||
        !recorded->same_placement(version))
        return false;
    const auto quantity = channel_quantity(channel, *data->view);
    if (!quantity)
        return false;
    const VersionedChannelCache& current = *cache->result;
    // The reference placed as the lap's whole computation places it, so both read one run.
    std::shared_ptr<const telemetry::LapView> reference_view;
    if (reference && reference->view && channel.uses_reference())
        reference_view =
            telemetry::offset_lap(reference->view->share(), x_axis_, version.offset).view;
    ScriptedLapUpdateRequest request{
        .reference_lap = std::move(reference_view),
        .channel = channel,
        .snapshot = data->view,
        .script_progress = current.script_progress,
        .previous_samples = current.series.appended(),
        .display_unit = resolve_display_unit(*quantity, display_unit_override_, unit_system_),
        .collect_readouts = collect_readouts_,
        .collect_statistics = collect_statistics_,
        .x_axis = x_axis_,
    };
    const ChannelCacheVersion expected = current.version;
    cache_versions_[lap] = version;
    {
        std::lock_guard lock(shared_->in_flight_mutex);
        shared_->in_flight.insert(lap.identity);
    }
    std::weak_ptr<LapCacheState> weak = cache;
    std::shared_ptr<TraceSharedCells> shared = shared_;
    TraceEnvironment* environment = environment_;
    kui::BackgroundExecutor* pool = &app_->background();
    const std::uint64_t identity = lap.identity;
    cache->task = app_->foreground().spawn([pool, request = std::move(request), weak, shared,
                                            environment, expected, version,
                                            identity]() -> kui::Task<void> {
        auto computation = pool->spawn([request] { return compute_scripted_live_update(request); });
        auto result = co_await computation;
        {
            std::lock_guard lock(shared->in_flight_mutex);
            shared->in_flight.erase(identity);
        }
        const auto target = weak.lock();
        // A run that gave nothing leaves the cache as it was: the lap keeps drawing what it
        // had, and the next growth runs the script again.
        if (!target || shared->cancelled.load() || !result)
            co_return;
        const bool applied = apply_lap_cache_update(
            target->result, target->stale,
            update_from(*result, expected, request.previous_samples, version));
        if (applied)
            target->result->script_progress = result->script_progress;
        else
            target->stale = true;  // no longer fits: the next refresh computes the lap whole
        shared->version.fetch_add(1);
        environment->request_redraw();
    });
    return true;
}

}  // namespace kelvanor::desk::traces
