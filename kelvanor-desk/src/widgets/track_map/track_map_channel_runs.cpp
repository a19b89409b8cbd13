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

// A stretch of consecutive samples of the lap, `length` of them from `start`.
struct SampleRun {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The runs of the lap's samples: split before every sample at which the path breaks (a
// discontinuity in the recording), and only there; a sample without a channel value or a
// position keeps its run going. Runs of fewer than two samples draw nothing and are dropped.
std::vector<SampleRun> sample_runs(const LapPath& path, std::size_t samples) {
    std::vector<SampleRun> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= samples; ++i)
        if (i == samples || path.breaks[i]) {
            if (i - start >= 2)
                runs.push_back({start, i - start});
            start = i;
        }
    return runs;
}

}  // namespace

ChannelPieces lap_channel_pieces(const LapPath& lap_path, const traces::LapSeries& series,
                                 ValueRange range, bool logarithmic) {
    const auto& values = series.raw_values();
    const auto& path = lap_path.points;
    const std::size_t samples = std::min({values.size(), path.size(), lap_path.breaks.size()});
    const std::vector<SampleRun> runs = sample_runs(lap_path, samples);
    std::vector<std::size_t> run_lengths;
    run_lengths.reserve(runs.size());
    for (const SampleRun& run : runs)
        run_lengths.push_back(run.length);
    const std::vector<std::size_t> budget = coloured_stretch_counts(run_lengths);
    const auto first_value = [&](std::size_t from, std::size_t to) -> std::optional<double> {
        for (std::size_t j = from; j < to; ++j)
            if (values[j] && std::isfinite(*values[j]))
                return *values[j];
        return std::nullopt;
    };
    ChannelPieces pieces;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const SampleRun& run = runs[r];
        for (std::size_t k = 0; k < budget[r]; ++k) {
            const std::size_t first = run.start + coloured_stretch_start(k, budget[r], run.length);
            const std::size_t closing =
                run.start + coloured_stretch_start(k + 1, budget[r], run.length);
            const std::optional<double> value = first_value(first, closing);
            // A piece without both ends or a value the scale can show is not drawn; its run goes
            // on through it, so the pieces beside it keep their places in the run.
            if (!path[first] || !path[closing] || !value || (logarithmic && *value <= 0.0))
                continue;
            pieces.push_back({.from = *path[first],
                              .to = *path[closing],
                              .bucket = bucket_of(*value, range, logarithmic),
                              .first_in_run = k == 0,
                              .last_in_run = k + 1 == budget[r]});
        }
    }
    return pieces;
}

}  // namespace kelvanor::desk::widgets
