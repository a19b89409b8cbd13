/*
 * Turns the outputs of a script run, which may be missing at many samples, into a channel that can
 * be read at any time or sample position. The constructor merges two ascending sources into the
 * parallel arrays times_ and values_, which lookups search by bisection. A read between two
 * entries is interpolated unless their gap exceeds a limit that gap_statistic estimates from the
 * entries' own spacing and caches under a lock.
 */
#include "telemetry-lib/scripting/execution/sparse_output_channel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/channel_sampling.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Above this many outputs the gaps are sampled by probes.
constexpr std::size_t kAllGapsLimit = 4096;
constexpr std::size_t kProbeCount = 64;
constexpr std::size_t kEntriesPerProbe = 65;
constexpr double kProbeStep = 0.015625;  // 1 / 64

void add_gap(std::vector<double>& gaps, std::span<const double> times,
             std::span<const std::optional<double>> values, std::size_t k) {
    // A gap counts only between two present values, so stretches without output do not widen the
    // estimate. k must be at least 1.
    if (values[k - 1] && values[k])
        gaps.push_back(times[k] - times[k - 1]);
}

std::vector<double> collect_gaps(std::span<const double> times,
                                 std::span<const std::optional<double>> values) {
    std::vector<double> gaps;
    if (times.size() <= kAllGapsLimit) {
        for (std::size_t k = 1; k < times.size(); ++k)
            add_gap(gaps, times, values, k);
        return gaps;
    }
    double first = times.front();
    double last = times.back();
    // Probes start at evenly spaced times, not indices, and each walks up to 64 gaps, so at most
    // 64 * 64 = 4096 gaps are gathered however long the run is.
    for (std::size_t probe = 0; probe < kProbeCount; ++probe) {
        double start = first + static_cast<double>(probe) * (last - first) * kProbeStep;
        std::size_t k = static_cast<std::size_t>(
            std::lower_bound(times.begin(), times.end(), start) - times.begin());
        for (std::size_t walked = 1; walked < kEntriesPerProbe && k + walked < times.size();
             ++walked) {
            add_gap(gaps, times, values, k + walked);
        }
    }
    return gaps;
}

}  // namespace

std::optional<double> sparse_output_value_at_time(std::span<const double> times,
                                                  std::span<const std::optional<double>> values,
                                                  double time, std::optional<double> gap_limit) {
    auto after = std::lower_bound(times.begin(), times.end(), time);
    std::size_t k = static_cast<std::size_t>(after - times.begin());
    // An exact hit returns the entry as it is, even an empty one, and needs no neighbours. Of
    // equal times the first entry wins.
    if (after != times.end() && *after == time)
        return values[k];
    if (after == times.end() || after == times.begin())
        return std::nullopt;
    const auto& before_value = values[k - 1];
    const auto& after_value = values[k];
    if (!before_value || !after_value)
        return std::nullopt;
    double g = times[k] - times[k - 1];
    // Written as a negation so that a NaN gap is refused too, before the division below.
    if (!(g > 0) || (gap_limit && g > *gap_limit))
        return std::nullopt;
    // With entries (0, 10) and (2, 14), time 0.5 gives 0.5 * 4 / 2 + 10 = 11.
    return (time - times[k - 1]) * (*after_value - *before_value) / g + *before_value;
}

SparseOutputChannel::SparseOutputChannel(const OutingRunOutput& output) {
    // The slots' outputs at their samples' times and those kept by other
    // timestamps, both ascending, merged.
    std::span<const OffSampleOutputs::Entry> off_sample = output.off_sample.entries();
    auto next_off = off_sample.begin();
    auto take_off_sample_before = [&](double time) {
        for (; next_off != off_sample.end() && next_off->timestamp < time; ++next_off) {
            times_.push_back(next_off->timestamp);
            values_.push_back(next_off->value);
        }
    };
    for (std::size_t i = 0; i < output.sample_times.size(); ++i) {
        if (output.slots.state(i) == CapturedOutputSlots::State::Pending)
            continue;
        // The comparison is strict, so an off-sample entry at exactly a sample's time lands after
        // the slot's, and a lookup at that time finds the slot's value.
        take_off_sample_before(output.sample_times[i]);
        times_.push_back(output.sample_times[i]);
        values_.push_back(output.slots.value(i));
    }
    take_off_sample_before(std::numeric_limits<double>::infinity());
}

std::optional<double> SparseOutputChannel::value_at_time(double time) const {
    return sparse_output_value_at_time(times_, values_, time, gap_statistic().gap_limit);
}

OutputGapStatistic SparseOutputChannel::gap_statistic() const {
    std::lock_guard guard(statistic_lock_);
    std::uint64_t count = times_.size();
    if (statistic_) {
        std::uint64_t stored = statistic_->entry_count;
        // The estimate is reused until the count grows by more than a quarter: one made from 100
        // entries serves up to 125. The first test keeps the sum from overflowing.
        std::uint64_t allowed = stored > UINT64_MAX - stored / 4 ? UINT64_MAX : stored + stored / 4;
        if (count <= allowed)
            return *statistic_;
    }
    SamplingEstimate estimate = estimate_sampling_interval(collect_gaps(times_, values_));
    statistic_ = OutputGapStatistic{estimate.interval, estimate.gap_threshold, count};
    return *statistic_;
}

std::optional<double> SparseOutputChannel::value_at(const TelemetryFile& storage,
                                                    double position) const {
    double floor_position = std::floor(position);
    std::uint64_t r = floor_position > 0 ? static_cast<std::uint64_t>(floor_position) : 0;
    if (r >= storage.sample_count() || !std::isfinite(storage.time_at_index(position)))
        return std::nullopt;
    auto a = value_at_time(storage.time_at_sample(r));
    double f = position - std::trunc(position);
    // A whole position needs no following sample, so the last sample can still be read. Position
    // 3.25 takes a quarter of the way from sample 3 to sample 4, and is empty if either is.
    if (f == 0.0)
        return a;
    if (r + 1 >= storage.sample_count())
        return std::nullopt;
    auto b = value_at_time(storage.time_at_sample(r + 1));
    if (!a || !b)
        return std::nullopt;
    return *a + f * (*b - *a);
}

}  // namespace kelvanor::telemetry::scripting
