#include "kelvanor-desk-model/traces/scripted_live_update.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "kelvanor-desk-model/traces/series_chunk_building.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/scripting/channels/script_output.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::LapView;
using telemetry::SamplePositions;
using telemetry::scripting::ScriptOutput;

struct LapSpan {
    double start_time = 0.0;
    double end_time = 0.0;
};

// The times of the lap's fractional start and end; nothing when either has no file position.
std::optional<LapSpan> span_of(const LapView& lap) {
    const auto start = lap.locate(0.0);
    const auto end = lap.locate(lap.length());
    if (!start || !start->file || !end || !end->file)
        return std::nullopt;
    return LapSpan{start->file->time_at_index(start->index), end->file->time_at_index(end->index)};
}

// The file a live lap grows in, which the script runs over: where its first sample lies, or its
// start while it has no whole sample yet.
telemetry::FileHandle file_of(const LapView& lap, const SamplePositions& positions) {
    const auto at = lap.locate(positions.empty() ? 0.0 : positions.at(0));
    return at ? at->file : nullptr;
}

// The earliest time of the output's new samples that lies within the lap.
std::optional<double> earliest_new_output(const ScriptOutput& output, std::uint64_t progress,
                                          const LapSpan& span) {
    std::optional<double> earliest;
    const auto times = output.sample_times();
    for (std::size_t k = progress; k < times.size(); ++k) {
        const double t = times[k];
        if (t >= span.start_time && t <= span.end_time && (!earliest || t < *earliest))
            earliest = t;
    }
    return earliest;
}

// How many of the output's samples a run over the lap as it was read would have: those up to its
// end. The run goes on over the rows the live file gained since, which a later update takes as
// new output.
std::uint64_t outputs_within(const ScriptOutput& output, const LapSpan& span) {
    const auto times = output.sample_times();
    return static_cast<std::uint64_t>(std::upper_bound(times.begin(), times.end(), span.end_time) -
                                      times.begin());
}

// The first lap sample at or after the file sample, one back: interpolated values next to it
// may change too.
std::uint64_t redo_from(const LapView& lap, const SamplePositions& positions, double file_sample) {
    std::uint64_t low = 0;
    std::uint64_t high = positions.size();
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        const auto at = lap.locate(positions.at(middle));
        if (at && std::floor(at->index) < file_sample)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? 0 : low - 1;
}

}  // namespace

std::optional<ScriptedLapUpdate> compute_scripted_live_update(
    const ScriptedLapUpdateRequest& request) {
    const auto* math = request.channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (!scripted || !request.snapshot)
        return std::nullopt;
    const LapView& lap = *request.snapshot;
    const SamplePositions positions =
        lap.sample_positions(telemetry::LapAxis::Time, -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity());
    const telemetry::FileHandle file = file_of(lap, positions);
    if (!file)
        return std::nullopt;
    // The run the lap's whole computation reads too: with the reference for a script that
    // compares against it, along the trace's axis.
    const telemetry::scripting::LapComputeArgs args{request.reference_lap.get(), request.x_axis,
                                                    nullptr};
    const auto reference = telemetry::scripting::lap_script_reference(request.channel, args);
    auto output = telemetry::scripting::run_scripted_channel_on_file(
        *scripted, *file, reference ? &*reference : nullptr,
        telemetry::scripting::evaluation_axis_of(request.x_axis));
    if (!output)
        return std::nullopt;
    // Without new output inside the lap, only the samples the series lacks are done: none when
    // the lap did not grow, which leaves the series as it is.
    std::uint64_t first = std::min<std::uint64_t>(request.previous_samples, positions.size());
    const auto span = span_of(lap);
    if (span)
        if (const auto t = earliest_new_output(*output, request.script_progress, *span))
            if (const auto s = file->fractional_index_at_time(*t))
                first = std::min(first, redo_from(lap, positions, std::floor(*s)));
    std::vector<std::optional<double>> values;
    values.reserve(positions.size() - first);
    for (std::uint64_t i = first; i < positions.size(); ++i) {
        const auto at = lap.locate(positions.at(i));
        if (!at || !at->file)
            return std::nullopt;
        const auto value = output->value_at_file_position(at->index);
        const auto* present = std::get_if<std::optional<double>>(&value);
        values.push_back(present ? *present : std::nullopt);
    }
    const ChunkOptions options{.x_axis = request.x_axis,
                               .unit = request.display_unit,
                               .collect_readouts = request.collect_readouts,
                               .collect_statistics = request.collect_statistics};
    return ScriptedLapUpdate{
        .first_sample = first,
        .chunk = chunk_from_values(lap, positions, first, std::move(values), options),
        .script_progress = span ? outputs_within(*output, *span) : output->sample_count()};
}

}  // namespace kelvanor::desk::traces
