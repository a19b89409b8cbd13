// Channels computed over the sample positions of one lap view: the readings
// of the view itself, the channels measured against a reference lap, and any
// other channel read from the files the positions lie in.
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"

#include <cmath>
#include <map>
#include <span>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/track_geometry_helpers.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"
#include "telemetry-lib/scripting/channels/reference_lap_context.hpp"
#include "telemetry-lib/telemetry_files/speed_reads.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// A whole-row reading of a file column at a fractional index: the row itself
// when the index is whole, else the line between its two neighbours.
std::optional<double> column_at(const Column& column, double index) {
    if (!(index >= 0.0))
        return std::nullopt;
    double whole = std::floor(index);
    auto row = static_cast<std::size_t>(whole);
    if (row >= column.size())
        return std::nullopt;
    double fraction = index - whole;
    if (fraction < 1e-9 || row + 1 >= column.size())
        return fraction < 1e-9 ? column[row] : std::nullopt;
    const auto& a = column[row];
    const auto& b = column[row + 1];
    if (!a || !b)
        return std::nullopt;
    return *a + fraction * (*b - *a);
}

// Reads a channel that does not depend on the lap from the files behind the
// lap's positions, evaluating each file's column once (against the context's
// reference, when it has one).
std::optional<Column> file_channel_values(const Channel& channel, const LapView& lap,
                                          const SamplePositions& positions, FileColumnCache* shared,
                                          const EvaluationContext& context) {
    FileColumnCache own;
    FileColumnCache& columns = shared ? *shared : own;
    Column values(positions.size());
    bool any_file_has_it = false;
    const TelemetryFile* last_file = nullptr;
    const std::optional<Column>* column = nullptr;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto at = lap.locate(positions.at(i));
        if (!at || !at->file)
            continue;
        if (at->file.get() != last_file) {
            column = &columns.column(channel, *at->file, context);
            last_file = at->file.get();
        }
        if (!*column)
            continue;
        any_file_has_it = true;
        values[i] = column_at(**column, at->index);
    }
    if (!any_file_has_it && !positions.empty())
        return std::nullopt;
    return values;
}

Column delta_t_on_axis(const LapView& lap, const LapView& reference,
                       const SamplePositions& positions, LapAxis axis) {
    // Aligned by time, the two laps are at the same lap time everywhere.
    if (axis == LapAxis::Time)
        return Column(positions.size(), 0.0);
    return delta_t_values(lap, reference, positions, axis);
}

std::optional<Column> reference_channel_values(ComputedChannel computed, const LapView& lap,
                                               const LapComputeArgs& args,
                                               const SamplePositions& positions) {
    if (!args.reference)
        return std::nullopt;
    switch (computed) {
        case ComputedChannel::DeltaT:
            return delta_t_on_axis(lap, *args.reference, positions, args.axis);
        case ComputedChannel::TimeGain:
            return time_gain_values(
                lap, delta_t_on_axis(lap, *args.reference, positions, args.axis), positions);
        case ComputedChannel::LateralOffset:
            return lateral_offsets(lap, *args.reference);
        default:
            return std::nullopt;
    }
}

}  // namespace

const std::optional<Column>& FileColumnCache::column(const Channel& channel,
                                                     const TelemetryFile& file,
                                                     const EvaluationContext& context) {
    auto key = std::make_tuple(
        static_cast<const void*>(file.storage().get()), channel,
        context.reference ? context.reference->key_text(context.axis) : std::string());
    auto found = columns_.find(key);
    if (found == columns_.end()) {
        FileOutingView view(file);
        found = columns_.emplace(std::move(key), evaluate_channel(channel, view, context)).first;
    }
    return found->second;
}

// The view's speed at every position, as LapView::speed_at reads it (the file and index the
// position locates to), but each run of positions in one file is read under one lock.
Column lap_speeds(const LapView& view, const SamplePositions& positions) {
    Column values(positions.size());
    std::vector<double> indexes;
    const TelemetryFile* run_file = nullptr;
    std::size_t run_start = 0;
    const auto read_run = [&] {
        if (run_file != nullptr)
            speeds_at_indexes(*run_file, indexes,
                              std::span(values).subspan(run_start, indexes.size()));
        indexes.clear();
    };
    // A recorded lap lies in its one file: its positions are read there without a located copy
    // of the file's handle per sample (whose shared count every thread reading the outing
    // would contend for).
    if (const auto* lap = dynamic_cast<const Lap*>(&view); lap != nullptr && lap->file) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const auto at = lap->file_index_at(positions.at(i));
            if (!at || run_file == nullptr) {
                read_run();
                run_file = at ? lap->file.get() : nullptr;
                run_start = i;
            }
            if (at)
                indexes.push_back(*at);
        }
        read_run();
        return values;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto at = view.locate(positions.at(i));
        const TelemetryFile* file = at ? at->file.get() : nullptr;
        if (file != run_file || file == nullptr) {
            read_run();
            run_file = file;
            run_start = i;
        }
        if (file != nullptr)
            indexes.push_back(at->index);
    }
    read_run();
    return values;
}

Column predefined_channel_values(const LapView& view, const SamplePositions& positions,
                                 LapReading reading) {
    if (reading == LapReading::Speed)
        return lap_speeds(view, positions);
    Column values;
    values.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        double position = positions.at(i);
        switch (reading) {
            case LapReading::Speed:
                values.push_back(view.speed_at(position));
                break;
            case LapReading::Heading:
                values.push_back(view.heading_at(position));
                break;
            case LapReading::TrackDistance:
                values.push_back(view.track_distance_at(position));
                break;
        }
    }
    return values;
}

Column delta_t_values(const LapView& view, const LapView& reference,
                      const SamplePositions& positions, LapAxis axis) {
    Column values;
    values.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto coordinate = view.axis_value_at(axis, positions.at(i));
        auto own =
            coordinate ? view.position_at(coordinate->axis, coordinate->value) : std::nullopt;
        auto other =
            coordinate ? reference.position_at(coordinate->axis, coordinate->value) : std::nullopt;
        auto own_time = own ? view.time_at(*own) : std::nullopt;
        auto other_time = other ? reference.time_at(*other) : std::nullopt;
        if (own_time && other_time)
            values.push_back(*own_time - *other_time);
        else
            values.push_back(std::nullopt);
    }
    return values;
}

Column time_gain_values(const LapView& view, const Column& delta_t,
                        const SamplePositions& positions) {
    PointSequence points(positions.size());
    for (std::size_t i = 0; i < positions.size() && i < delta_t.size(); ++i) {
        auto time = view.time_at(positions.at(i));
        if (time && delta_t[i] && std::isfinite(*delta_t[i]))
            points[i] = CoordinatePoint{*time, *delta_t[i]};
    }
    Column gain = differentiate_points(points);
    for (auto& value : gain) {
        if (value)
            value = *value == 0.0 ? 0.0 : -*value;
    }
    return gain;
}

namespace {

// A smoothed channel measured against the reference lap is smoothed over the lap, after its
// inner channel was computed against that lap: over the file's rows it has no reference.
std::optional<Column> smoothed_reference_values(const SmoothedMathChannel& smoothed,
                                                const LapView& lap, const LapComputeArgs& args) {
    auto inner = compute_channel_input(*smoothed.channel, lap, args);
    auto times = compute_channel_input(BaseChannel::Time, lap, args);
    if (!inner || !times)
        return std::nullopt;
    return smooth_along(*times, *inner, smoothed.amount());
}

}  // namespace

std::optional<Column> compute_channel_input(const Channel& channel, const LapView& lap,
                                            const LapComputeArgs& args) {
    if (const MathChannel* math = channel.math()) {
        const SmoothedMathChannel* smoothed = math->smoothed_channel();
        if (smoothed && smoothed->channel->computed() && smoothed->channel->uses_reference())
            return smoothed_reference_values(*smoothed, lap, args);
    }
    SamplePositions positions = lap.all_sample_positions();
    if (const ComputedChannel* computed = channel.computed()) {
        if (needs_reference_lap(*computed))
            return reference_channel_values(*computed, lap, args, positions);
        if (*computed == ComputedChannel::TrackDistance)
            return predefined_channel_values(lap, positions, LapReading::TrackDistance);
    }
    if (const BaseChannel* base = channel.base()) {
        if (*base == BaseChannel::Speed)
            return predefined_channel_values(lap, positions, LapReading::Speed);
        if (*base == BaseChannel::Heading)
            return predefined_channel_values(lap, positions, LapReading::Heading);
    }
    if (const auto reference = lap_script_reference(channel, args)) {
        const EvaluationContext context{&*reference, evaluation_axis_of(args.axis)};
        return file_channel_values(channel, lap, positions, args.file_columns, context);
    }
    return file_channel_values(channel, lap, positions, args.file_columns, {});
}

}  // namespace kelvanor::telemetry::scripting
