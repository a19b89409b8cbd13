/*
 * Spreads samples over equally wide bins between a minimum and a maximum, weighted by number of
 * samples or by time spent at each value. histogram_bins checks the range first, and both ways of
 * filling rely on that, because BinRange divides by the width and subtracts one from the count.
 * What falls outside the range is left out, not moved to the end bins.
 */
#include "telemetry-lib/aggregation/histogram_bins.hpp"

#include <algorithm>
#include <cmath>

#include "aggregation/usable_pairs.hpp"

namespace kelvanor::telemetry {
namespace {

using aggregation_detail::for_each_usable_pair;
using aggregation_detail::is_finite_point;

struct BinRange {
    double minimum = 0.0;
    double maximum = 0.0;
    std::size_t count = 0;

    bool contains(double v) const { return v >= minimum && v <= maximum; }

    // A bin includes its lower edge, and the last one also holds the maximum. With 0 to 10 in 5
    // bins, 4 gives 4 / 10 * 5 = 2, while 10 would give 5, one past the end. The clamps keep
    // rounding from leaving the valid indices.
    std::size_t bin_of(double v) const {
        if (v == maximum)
            return count - 1;
        double index = std::floor((v - minimum) / (maximum - minimum) * static_cast<double>(count));
        if (index >= static_cast<double>(count))
            return count - 1;
        return static_cast<std::size_t>(std::max(index, 0.0));
    }
};

void count_samples(std::span<const TimedSample> samples, const BinRange& range,
                   std::vector<double>& bins) {
    for (const auto& s : samples) {
        if (is_finite_point(s) && range.contains(*s.value))
            bins[range.bin_of(*s.value)] += 1.0;
    }
}

// The value moves linearly between the samples of a pair, so each bin gets
// the share of the step's time spent within its edges.
void occupy_time(std::span<const TimedSample> samples, const BinRange& range,
                 std::vector<double>& bins) {
    double step = (range.maximum - range.minimum) / static_cast<double>(range.count);
    for_each_usable_pair(samples, [&](double va, double vb, double dt) {
        // A constant value would make the rate below divide by zero, so its whole step goes to one
        // bin.
        if (vb == va) {
            if (range.contains(va))
                bins[range.bin_of(va)] += dt;
            return;
        }
        double low = std::min(va, vb);
        double high = std::max(va, vb);
        if (high < range.minimum || low > range.maximum)
            return;
        // Time per unit of value: 0 to 10 in 2 s gives 0.2, so a fully crossed bin of width 2 gets
        // 0.4 s.
        double rate = dt / std::fabs(vb - va);
        // Only the bins the step passes through can overlap it; one more on each side absorbs
        // the rounding of the bin index.
        std::size_t first = range.bin_of(std::max(low, range.minimum));
        std::size_t last = range.bin_of(std::min(high, range.maximum));
        first = first == 0 ? 0 : first - 1;
        last = std::min(last + 1, range.count - 1);
        for (std::size_t i = first; i <= last; ++i) {
            double lower = range.minimum + step * static_cast<double>(i);
            // The last bin ends at the maximum itself, so rounding in the step cannot shift the
            // top edge.
            double upper = i + 1 == range.count ? range.maximum : lower + step;
            double overlap = std::min(upper, high) - std::max(lower, low);
            if (overlap > 0.0)
                bins[i] += overlap * rate;
        }
    });
}

}  // namespace

std::vector<double> histogram_bins(std::span<const TimedSample> samples, double minimum,
                                   double maximum, std::size_t bin_count, HistogramWeight weight) {
    std::vector<double> bins(bin_count, 0.0);
    if (!std::isfinite(minimum) || bin_count == 0 || !(minimum < maximum) ||
        !std::isfinite(maximum))
        return bins;
    BinRange range{minimum, maximum, bin_count};
    if (weight == HistogramWeight::SampleCount)
        count_samples(samples, range, bins);
    else
        occupy_time(samples, range, bins);
    return bins;
}

}  // namespace kelvanor::telemetry
