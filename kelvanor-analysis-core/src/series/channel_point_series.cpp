/*
 * Turns the samples of a window of channels into point series, in which missing samples leave no
 * point and a break point marks where two neighbouring values must not be joined.
 * channel_point_series takes one column at a time: it pairs the column's values with the shared
 * positions, then lets the sampling estimate and the discontinuities decide where breaks go.
 * Discontinuities are indices into the positions, not into the column, and the merge relies on
 * them being in ascending order.
 */
#include "kelvanor-analysis-core/series/channel_point_series.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/channel_sampling.hpp"

namespace kelvanor::analysis {
namespace {

// The gap threshold of the samples, as the channel's own sampling gives it: nothing when they
// are not regular enough to tell, and then no pause breaks the series.
std::optional<double> gap_threshold(std::span<const PositionedSample> samples,
                                    const std::vector<std::uint64_t>& discontinuities) {
    telemetry::PresentSamples present = telemetry::PresentSamples::none(0);
    std::vector<double> xs;
    xs.reserve(samples.size());
    for (const PositionedSample& sample : samples) {
        present.push_back(sample.present);
        xs.push_back(sample.x);
    }
    return telemetry::estimate_channel_sampling(present, xs, discontinuities).gap_threshold;
}

}  // namespace

// A name that several inputs share comes back once per input, so a caller that needs it once has
// to sort and deduplicate the result.
std::vector<telemetry::ChannelName> unlisted_channel_names(
    const std::vector<std::vector<BoundChannelInput>>& groups,
    const std::vector<telemetry::ChannelName>& listed) {
    std::vector<telemetry::ChannelName> names;
    for (const auto& group : groups)
        for (const BoundChannelInput& entry : group)
            if (std::find(listed.begin(), listed.end(), entry.channel) == listed.end())
                names.push_back(entry.channel);
    return names;
}

std::vector<PositionedSample> sample_channel_at_positions(std::span<const double> positions,
                                                          const telemetry::ChannelValues& column,
                                                          std::uint64_t first) {
    std::vector<PositionedSample> samples(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Position i belongs to column entry first + i: with first = 100, positions[2] gets entry
        // 102. A missing entry keeps its slot with a placeholder 0.0, so that indices still match
        // the discontinuities.
        const std::optional<double> value = column.value_as_float(first + i);
        samples[i] = {
            .x = positions[i], .present = value.has_value(), .value = value.value_or(0.0)};
    }
    return samples;
}

std::vector<SeriesPoint> points_with_gap_breaks(std::span<const PositionedSample> samples,
                                                const std::vector<std::uint64_t>& discontinuities) {
    const std::optional<double> threshold = gap_threshold(samples, discontinuities);
    std::vector<SeriesPoint> points;
    std::optional<std::size_t> previous;
    std::size_t next_break = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].present)
            continue;
        bool gap = false;
        // Takes up the breaks reached since the last present sample. With samples 0, 1 and 3
        // present and a break at 2, sample 3 gets one gap since 2 > 1; a break before the first
        // present sample is used up without a gap.
        while (next_break < discontinuities.size() && discontinuities[next_break] <= i) {
            gap = gap || (previous && discontinuities[next_break] > *previous);
            ++next_break;
        }
        if (previous && threshold && samples[i].x - samples[*previous].x > *threshold)
            gap = true;
        // The break shares the x of the value after it, so readers must go by kind: its 0.0 is no
        // measurement.
        if (gap)
            points.push_back({.x = samples[i].x, .kind = PointKind::gap_break, .value = 0.0});
        points.push_back({.x = samples[i].x, .kind = PointKind::value, .value = samples[i].value});
        previous = i;
    }
    return points;
}

std::vector<ChannelPointSeries> channel_point_series(
    std::span<const WindowColumn> entries, std::uint64_t first, std::span<const double> positions,
    const std::vector<std::uint64_t>& discontinuities) {
    std::vector<ChannelPointSeries> series;
    series.reserve(entries.size());
    for (const WindowColumn& entry : entries) {
        const std::vector<PositionedSample> samples =
            sample_channel_at_positions(positions, entry.values, first);
        std::vector<SeriesPoint> points = points_with_gap_breaks(samples, discontinuities);
        points.shrink_to_fit();
        series.push_back(
            {.system = entry.channel.system,
             .name = entry.channel.name,
             .points = std::make_shared<const std::vector<SeriesPoint>>(std::move(points))});
    }
    return series;
}

}  // namespace kelvanor::analysis
