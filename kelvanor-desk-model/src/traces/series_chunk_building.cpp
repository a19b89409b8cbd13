/*
 * Turns lap samples into chunks of a plot series. channel_value_at picks the reader for the
 * channel's kind and values_sample_by_sample runs it over a range of samples; chunk_from_values
 * takes such values, or ones computed elsewhere, and adds axis positions, discontinuity flags and
 * the optional readout and statistic lists. A missing value stays in the series as an empty entry,
 * while a channel that cannot be read this way is refused as a whole. Values are in canonical
 * units until chunk_from_values converts them, so they must not be converted before.
 */
#include "kelvanor-desk-model/traces/series_chunk_building.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"

namespace kelvanor::desk::traces {

using namespace telemetry;
using scripting::BaseChannel;
using scripting::Channel;
using scripting::ComputedChannel;

namespace {

// The whole file sample a fractional index names, when it is one.
std::optional<std::uint64_t> whole_index(double index) {
    if (!std::isfinite(index) || index < 0.0)
        return std::nullopt;
    const double whole = std::floor(index);
    // 7.0 names sample 7 and 7.5 names none. The tolerance is absolute, so from 2 upwards only
    // exact whole numbers pass, and an index just below a whole number does not.
    if (index - whole > std::numeric_limits<double>::epsilon())
        return std::nullopt;
    // As a double this constant is 2^64, one more than the integer type holds; converting it or
    // anything larger would be undefined, so the result is capped.
    if (whole >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(whole);
}

std::optional<double> lap_time_of(const LapView& lap, double position) {
    return lap.time_at(position);
}

// Sets refused when there is no reference to compare with, which rules out the channel as a whole;
// an empty result without it means only that this position has no value.
std::optional<double> delta_t_at(const LapView& lap, const LapView* reference, LapAxis axis,
                                 double position, bool& refused) {
    if (!reference) {
        refused = true;
        return std::nullopt;
    }
    // Laps aligned by time have equal times at each point, so no lookup is needed.
    if (axis == LapAxis::Time)
        return 0.0;
    // Both laps are looked up with the axis and value reported here, so the two times belong to
    // the same place. Reaching it at 62.4 s against 61.9 s in the reference gives 0.5: positive
    // means later than the reference.
    const auto a = lap.axis_value_at(axis, position);
    const auto own = a ? lap.position_at(a->axis, a->value) : std::nullopt;
    const auto other = a ? reference->position_at(a->axis, a->value) : std::nullopt;
    const auto own_time = own ? lap.time_at(*own) : std::nullopt;
    const auto other_time = other ? reference->time_at(*other) : std::nullopt;
    if (!own_time || !other_time)
        return std::nullopt;
    return *own_time - *other_time;
}

// Elapsed time and distance travelled count from the start of the recording, as the whole-lap
// computation reads them from the file, so that a live lap reads the same as its recomputation.
std::optional<double> outing_value_at(ComputedChannel computed, const LapView& lap,
                                      double position) {
    const auto at = lap.locate(position);
    if (!at || !at->file)
        return std::nullopt;
    const TelemetryFile& file = *at->file;
    // The first sample's time is subtracted, so a file starting at 12.0 reads 63.5 at time 75.5.
    // An empty file has no first sample to count from.
    if (computed == ComputedChannel::ElapsedTime)
        return file.sample_count() == 0
                   ? std::nullopt
                   : std::optional(file.time_at_index(at->index) - file.time_at_index(0.0));
    const auto value = lap.channel_value_at(position, file.mandatory_channel_names().distance());
    return value ? sample_as_float(*value) : std::nullopt;
}

std::optional<double> computed_value_at(ComputedChannel computed, const LapView& lap,
                                        const LapView* reference, LapAxis axis, double position,
                                        bool& refused) {
    switch (computed) {
        case ComputedChannel::DeltaT:
            return delta_t_at(lap, reference, axis, position, refused);
        case ComputedChannel::TrackDistance:
            return lap.track_distance_at(position);
        case ComputedChannel::DistanceTraveled:
        case ComputedChannel::ElapsedTime:
            return outing_value_at(computed, lap, position);
        // A computed channel without a case above is refused, not shown as a series of gaps.
        default:
            refused = true;
            return std::nullopt;
    }
}

std::optional<double> base_value_at(BaseChannel base, const LapView& lap, double position) {
    switch (base) {
        case BaseChannel::Speed:
            return lap.speed_at(position);
        case BaseChannel::Heading:
            return lap.heading_at(position);
        case BaseChannel::Time:
            return lap.time_at(position);
        case BaseChannel::Latitude:
        case BaseChannel::Longitude: {
            const auto point = lap.geo_position_at(position);
            if (!point)
                return std::nullopt;
            return base == BaseChannel::Latitude ? point->lat : point->lon;
        }
    }
    // Reached only by a value outside the cases above; it reads as a missing sample, not as a
    // refusal.
    return std::nullopt;
}

std::optional<double> as_float(const std::optional<SampleValue>& value) {
    return value ? sample_as_float(*value) : std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> discontinuity_flags(const LapView& lap, const SamplePositions& positions,
                                              std::uint64_t first, std::uint64_t end) {
    // The flags are indexed from first, not from the start of the lap; end must not be below
    // first, or the unsigned difference wraps.
    std::vector<std::uint8_t> flags(end - first, 0);
    // A recorded lap lies in its one file: one without discontinuities flags nothing, and no
    // sample needs locating.
    if (const auto* recorded = dynamic_cast<const Lap*>(&lap);
        recorded != nullptr && recorded->file && recorded->file->discontinuities().empty())
        return flags;
    // The discontinuity list is fetched again only when the file changes, so a run of samples in
    // one file shares one list.
    const TelemetryFile* last_file = nullptr;
    std::vector<std::uint64_t> listed;
    for (std::uint64_t i = first; i < end; ++i) {
        const auto at = lap.locate(positions.at(i));
        if (!at || !at->file)
            continue;
        if (at->file.get() != last_file) {
            last_file = at->file.get();
            listed = at->file->discontinuities();
        }
        // A sample interpolated between two file samples has no whole index and is not flagged.
        // The binary search relies on the file listing its discontinuities in ascending order.
        const auto index = whole_index(at->index);
        if (index && std::binary_search(listed.begin(), listed.end(), *index))
            flags[i - first] = 1;
    }
    return flags;
}

// values[i] belongs to positions.at(first + i), so first plus the number of values must stay
// within the positions.
SeriesChunk chunk_from_values(const LapView& lap, const SamplePositions& positions,
                              std::uint64_t first, std::vector<std::optional<double>> values,
                              const ChunkOptions& options) {
    SeriesChunk chunk;
    const std::uint64_t n = values.size();
    // Sized up front so that a sample without an axis value keeps a default entry and the later
    // ones stay in line with their values.
    chunk.positions.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (auto axis = lap.axis_value_at(options.x_axis, positions.at(first + i)))
            chunk.positions[i] = axis->value;
    }
    // Converted before the move below, so the readouts and statistic samples, which read
    // chunk.values, are in the display unit too.
    for (auto& value : values) {
        if (value)
            value = options.unit.from_canonical(*value);
    }
    chunk.values = std::move(values);
    chunk.discontinuities = discontinuity_flags(lap, positions, first, first + n);
    if (options.collect_readouts) {
        chunk.readouts.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i)
            chunk.readouts.push_back({first + i, positions.at(first + i), chunk.values[i]});
    }
    if (options.collect_statistics) {
        chunk.statistic_samples.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            // A sample without a lap time is left out, so this list can be shorter than the chunk;
            // first + i still tells which sample an entry is.
            if (auto time = lap_time_of(lap, positions.at(first + i)))
                chunk.statistic_samples.push_back({first + i, *time, chunk.values[i]});
        }
    }
    return chunk;
}

// The outer optional is empty when the channel is refused, the inner one when it has no value at
// this position. A mandatory channel is looked up by the number of its enumerator, which must
// match that of the same role in OptionalRole.
std::optional<std::optional<double>> channel_value_at(const Channel& channel, const LapView& lap,
                                                      const LapView* reference, LapAxis axis,
                                                      double position) {
    bool refused = false;
    std::optional<double> value;
    if (const auto* computed = channel.computed())
        value = computed_value_at(*computed, lap, reference, axis, position, refused);
    else if (const auto* base = channel.base())
        value = base_value_at(*base, lap, position);
    else if (const auto* mandatory = channel.mandatory())
        value = as_float(lap.labeled_channel_value_at(
            position, static_cast<OptionalRole>(static_cast<std::uint8_t>(*mandatory))));
    else if (const auto* name = channel.extra())
        value = as_float(lap.channel_value_at(position, *name));
    else
        refused = true;
    if (refused)
        return std::nullopt;
    // Wraps the value, so an empty one comes back as a present outer optional holding nothing.
    return value;
}

// Whether a channel is refused does not depend on the position, so a refusal shows at the first
// sample. An empty range reads nothing and gives an empty list even for such a channel.
std::optional<std::vector<std::optional<double>>> values_sample_by_sample(
    const Channel& channel, const LapView& lap, const LapView* reference,
    const SamplePositions& positions, std::uint64_t first, std::uint64_t end, LapAxis axis) {
    std::vector<std::optional<double>> values;
    values.reserve(end - first);
    for (std::uint64_t i = first; i < end; ++i) {
        auto value = channel_value_at(channel, lap, reference, axis, positions.at(i));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace kelvanor::desk::traces
