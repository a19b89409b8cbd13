/*
 * Computes one lap's channel values and packs them into a versioned cache holding a single chunk.
 * The values, their unit and the script progress all derive from the same lap, sample positions
 * and reference arguments. A missing lap, failed values or an unknown quantity yields no cache at
 * all, not a partly filled one.
 */
#include "kelvanor-desk-model/traces/lap_cache.hpp"

#include "kelvanor-desk-model/traces/series_chunk_building.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/scripting/channels/script_output.hpp"

namespace kelvanor::desk::traces {

using namespace telemetry;

namespace {

// How many samples of its script's output a scripted channel's series holds: a live lap's later
// update redoes only what the script's new output can change. The run is the one the values
// came from (with the same reference), shared through the run cache.
std::uint64_t script_progress_of(const scripting::Channel& channel, const LapView& lap,
                                 const SamplePositions& positions,
                                 const scripting::LapComputeArgs& args) {
    // Zero stands for a channel that isn't scripted, a lap without samples, a first sample with no
    // file, and a run without output.
    const auto* math = channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (!scripted || positions.empty())
        return 0;
    // The file holding the lap's first sample is the one whose script output is counted.
    const auto at = lap.locate(positions.at(0));
    if (!at || !at->file)
        return 0;
    const auto reference = scripting::lap_script_reference(channel, args);
    const auto output = scripting::run_scripted_channel_on_file(
        *scripted, *at->file, reference ? &*reference : nullptr,
        scripting::evaluation_axis_of(args.axis));
    return output ? output->sample_count() : 0;
}

}  // namespace

std::optional<VersionedChannelCache> compute_lap_cache(const LapCacheRequest& request) {
    if (!request.lap)
        return std::nullopt;
    const LapView& lap = *request.lap;
    LapHandle reference;
    if (request.reference_lap)
        reference =
            offset_lap(request.reference_lap->share(), request.x_axis, request.reference_offset);
    const SamplePositions positions = lap.all_sample_positions();
    // These arguments hold a raw pointer into the reference handle, which must stay alive until
    // the script progress is read at the end.
    const scripting::LapComputeArgs args{reference.view.get(), request.x_axis, nullptr};
    auto values = scripting::compute_channel_input(request.channel, lap, args);
    if (!values)
        return std::nullopt;
    const auto quantity = channel_quantity(request.channel, lap);
    if (!quantity)
        return std::nullopt;
    const ChunkOptions options{
        .x_axis = request.x_axis,
        .unit = resolve_display_unit(*quantity, request.display_unit_override, request.unit_system),
        .collect_readouts = request.collect_readouts,
        .collect_statistics = request.collect_statistics,
    };
    // Drops values beyond the last sample position: 1000 values for 998 positions become 998.
    // Fewer values than positions are left as they are, without padding.
    values->resize(std::min<std::size_t>(values->size(), positions.size()));
    VersionedChannelCache cache;
    // The request's version is carried over unchanged, which ties the result to the request it was
    // computed for.
    cache.version = request.version;
    cache.series.append_chunk(chunk_from_values(lap, positions, 0, std::move(*values), options));
    cache.script_progress = script_progress_of(request.channel, lap, positions, args);
    return cache;
}

}  // namespace kelvanor::desk::traces
