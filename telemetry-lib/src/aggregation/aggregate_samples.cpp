/*
 * Reduces a run of timed samples to one number, or to nothing when the samples cannot support one.
 * First, last, median and the extremes look at single finite points, while mean and integral sum
 * trapezoids over neighbouring pairs. Samples should be in time order: first and last go by
 * position, and a pair whose time does not advance is skipped.
 */
#include "telemetry-lib/aggregation/aggregate_samples.hpp"

#include <algorithm>
#include <vector>

#include "aggregation/usable_pairs.hpp"

namespace kelvanor::telemetry {
namespace {

using aggregation_detail::for_each_usable_pair;
using aggregation_detail::is_finite_point;

struct AreaAndDuration {
    double area = 0.0;
    double duration = 0.0;
};

// Adds up the area under straight lines between neighbours and the time those lines cover: 10 to
// 20 over 2 s adds area 30 and duration 2. A gap adds to neither, so a mean taken from both
// ignores it.
AreaAndDuration trapezoids(std::span<const TimedSample> samples) {
    AreaAndDuration out;
    for_each_usable_pair(samples, [&](double va, double vb, double dt) {
        out.duration += dt;
        out.area += (va + vb) * 0.5 * dt;
    });
    return out;
}

std::optional<double> first_value(std::span<const TimedSample> samples) {
    for (const auto& s : samples) {
        if (is_finite_point(s))
            return s.value;
    }
    return std::nullopt;
}

std::optional<double> last_value(std::span<const TimedSample> samples) {
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (is_finite_point(*it))
            return it->value;
    }
    return std::nullopt;
}

std::size_t finite_count(std::span<const TimedSample> samples) {
    return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), is_finite_point));
}

// Mean and integral: one point stands for itself, more need a duration.
std::optional<double> time_weighted(std::span<const TimedSample> samples, bool mean) {
    std::size_t count = finite_count(samples);
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return mean ? *first_value(samples) : 0.0;
    AreaAndDuration sums = trapezoids(samples);
    // Several finite points can still form no usable pair, for instance two with an empty sample
    // between them. Returning here also keeps the mean from dividing by zero.
    if (sums.duration == 0.0)
        return std::nullopt;
    return mean ? sums.area / sums.duration : sums.area;
}

std::optional<double> median(std::span<const TimedSample> samples) {
    std::vector<double> values;
    values.reserve(samples.size());
    for (const auto& s : samples) {
        if (is_finite_point(s))
            values.push_back(*s.value);
    }
    if (values.empty())
        return std::nullopt;
    std::size_t mid = values.size() / 2;
    // Only the middle has to be in place, not a full sort. What lies before mid is then no greater
    // than values[mid], so for an even count the largest of that part is the lower middle: 1, 2,
    // 3, 10 gives mid 2, upper 3, lower 2 and a median of 2.5.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    double upper = values[mid];
    if (values.size() % 2 == 1)
        return upper;
    double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) * 0.5;
}

template <typename Better>
std::optional<double> extreme(std::span<const TimedSample> samples, Better better) {
    std::optional<double> best;
    for (const auto& s : samples) {
        if (is_finite_point(s) && (!best || better(*s.value, *best)))
            best = s.value;
    }
    return best;
}

}  // namespace

std::optional<double> aggregate_samples(std::span<const TimedSample> samples, Aggregation kind) {
    switch (kind) {
        case Aggregation::Current:
            return std::nullopt;
        case Aggregation::First:
            return first_value(samples);
        case Aggregation::Last:
            return last_value(samples);
        case Aggregation::Change: {
            auto first = first_value(samples);
            if (!first)
                return std::nullopt;
            // A first finite value proves that a last one exists, so this needs no check; a single
            // point gives 0.
            return *last_value(samples) - *first;
        }
        case Aggregation::Mean:
            return time_weighted(samples, true);
        case Aggregation::Integral:
            return time_weighted(samples, false);
        case Aggregation::Median:
            return median(samples);
        case Aggregation::Min:
            return extreme(samples, [](double a, double b) { return a < b; });
        case Aggregation::Max:
            return extreme(samples, [](double a, double b) { return a > b; });
    }
    return std::nullopt;
}

}  // namespace kelvanor::telemetry
