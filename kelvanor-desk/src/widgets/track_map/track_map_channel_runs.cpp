#include "kelvanor-desk/widgets/track_map/track_map_channel_runs.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kelvanor-desk/widgets/track_map/coloured_stretches.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"

namespace kelvanor::desk::widgets {

namespace {

std::uint8_t bucket_of(double value, ValueRange range, bool logarithmic) {
    double low = range.first;
    double high = range.second;
    if (logarithmic) {
        value = std::log(value);
        low = std::log(low);
        high = std::log(high);
    }
    const double t = std::clamp((value - low) / (high - low), 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(palette_buckets - 1) * t));
}

}  // namespace

ChannelPieces lap_channel_pieces(const LapPath& lap_path, const traces::LapSeries& series,
                                 ValueRange range, bool logarithmic) {
    const auto& points = series.points();
    const auto& samples = series.point_samples();
    const auto& gaps = series.gap_markers();
    const auto& path = lap_path.points;
    std::vector<traces::PointSegment> runs;
    std::vector<std::size_t> run_lengths;
    for (const traces::PointSegment& segment : series.segments()) {
        const std::uint64_t end = std::min<std::uint64_t>(segment.end, points.size());
        if (end <= segment.start)
            continue;
        runs.push_back({segment.start, end});
        run_lengths.push_back(static_cast<std::size_t>(end - segment.start));
    }
    const std::vector<std::size_t> budget = coloured_stretch_counts(run_lengths);
    const auto at_sample = [&](std::uint64_t sample) -> std::optional<Vec2> {
        if (sample >= path.size() || !path[sample])
            return std::nullopt;
        return *path[sample];
    };
    const auto first_value = [&](std::uint64_t from, std::uint64_t to) -> std::optional<double> {
        for (std::uint64_t j = from; j < to; ++j)
            if (std::isfinite(points[j].second))
                return points[j].second;
        return std::nullopt;
    };
    ChannelPieces pieces;
    bool continues = false;  // the previous piece ended where the next one starts
    const auto add = [&](std::optional<Vec2> from, std::optional<Vec2> to,
                         std::optional<double> value) {
        if (!from || !to || !value || (logarithmic && *value <= 0.0)) {
            if (continues)
                pieces.back().last_in_run = true;
            continues = false;
            return;
        }
        if (continues)
            pieces.back().last_in_run = false;
        pieces.push_back({.from = *from,
                          .to = *to,
                          .bucket = bucket_of(*value, range, logarithmic),
                          .first_in_run = !continues,
                          .last_in_run = true});
        continues = true;
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        continues = false;
        for (std::size_t k = 0; k < budget[r]; ++k) {
            const std::uint64_t first =
                runs[r].start + coloured_stretch_start(k, budget[r], run_lengths[r]);
            const std::uint64_t closing =
                runs[r].start + coloured_stretch_start(k + 1, budget[r], run_lengths[r]);
            add(at_sample(samples[first]), at_sample(samples[closing]),
                first_value(first, closing));
        }
        // The series stops at a sample the channel gives no value: the recording goes on to it
        // unbroken, and so does the line, in the last value before it.
        const std::uint64_t last = runs[r].end - 1;
        const std::uint64_t next = samples[last] + 1;
        const bool unbroken = next < lap_path.breaks.size() && !lap_path.breaks[next];
        if (next < gaps.size() && gaps[next] != 0 && unbroken &&
            pieces.size() < max_coloured_stretches_per_lap)
            add(at_sample(samples[last]), at_sample(next), first_value(last, last + 1));
    }
    return pieces;
}

}  // namespace kelvanor::desk::widgets
