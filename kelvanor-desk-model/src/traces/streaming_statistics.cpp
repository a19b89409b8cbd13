/*
 * Keeps statistics of a series that grows at its end and can be cut back there. push adds a sample
 * to the trapezoid sums and to two sorted halves of the values, cut_back_to undoes the latest
 * samples one by one, and aggregate reads the results without walking the series. The kept
 * samples, the sums and the halves must change together.
 */
#include "kelvanor-desk-model/traces/streaming_statistics.hpp"

#include <cmath>
#include <iterator>

namespace kelvanor::desk::traces {
namespace {

// The trapezoid joining a sample to the kept sample before it, when the two are consecutive
// records (no trapezoid across a skipped record).
std::optional<std::pair<double, double>> trapezoid(const StatisticSample& previous,
                                                   const StatisticSample& sample) {
    // If record 5 had no value, samples 4 and 6 are not joined.
    if (previous.counter + 1 != sample.counter)
        return std::nullopt;
    const double dt = sample.x - previous.x;
    // Written as a negation so that a NaN width is refused too.
    if (!(dt > 0.0) || !std::isfinite(dt))
        return std::nullopt;
    // Heights 2 and 4 over a width of 0.5 give an area of 1.5.
    return std::pair{(previous.y + sample.y) * dt / 2.0, dt};
}

}  // namespace

void StreamingStatistics::push(double x, std::optional<double> value) {
    // Counted even when the sample is dropped below, which is how trapezoid sees the gap.
    const std::uint64_t counter = counter_++;
    if (!value || !std::isfinite(x) || !std::isfinite(*value))
        return;
    const StatisticSample sample{counter, x, *value};
    if (!first_)
        first_ = sample.y;
    if (!samples_.empty()) {
        if (auto area = trapezoid(samples_.back(), sample)) {
            integral_ += area->first;
            duration_ += area->second;
        }
    }
    samples_.push_back(sample);
    if (!lower_.empty() && sample.y > *lower_.rbegin())
        upper_.insert(sample.y);
    else
        lower_.insert(sample.y);
    rebalance();
}

void StreamingStatistics::cut_back_to(std::uint64_t counter) {
    while (!samples_.empty() && samples_.back().counter >= counter) {
        // Copied before the pop, since the trapezoid to its predecessor must be worked out again
        // to be subtracted.
        const StatisticSample sample = samples_.back();
        samples_.pop_back();
        if (!samples_.empty()) {
            if (auto area = trapezoid(samples_.back(), sample)) {
                integral_ -= area->first;
                duration_ -= area->second;
            }
        }
        remove_value(sample.y);
        rebalance();
    }
    // The next push takes this number again; a counter beyond the end changes nothing.
    counter_ = std::min(counter_, counter);
    first_ = samples_.empty() ? std::nullopt : std::optional(samples_.front().y);
    // No trapezoid is left, so rounding residue from the subtractions is cleared.
    if (samples_.size() < 2) {
        integral_ = 0.0;
        duration_ = 0.0;
    }
}

// Takes out one copy. Equal values can lie in both halves, and either may go, as the caller
// rebalances afterwards.
void StreamingStatistics::remove_value(double y) {
    if (auto it = lower_.find(y); it != lower_.end()) {
        lower_.erase(it);
        return;
    }
    if (auto it = upper_.find(y); it != upper_.end())
        upper_.erase(it);
}

// Keeps the lower half as large as the upper or one larger. Pushing 5, 7, 9 leaves 5 below and 7,
// 9 above; 7 then moves down and is the median.
void StreamingStatistics::rebalance() {
    while (lower_.size() > upper_.size() + 1) {
        auto top = std::prev(lower_.end());
        upper_.insert(*top);
        lower_.erase(top);
    }
    while (upper_.size() > lower_.size()) {
        auto bottom = upper_.begin();
        lower_.insert(*bottom);
        upper_.erase(bottom);
    }
}

std::optional<double> StreamingStatistics::median() const {
    if (lower_.empty())
        return std::nullopt;
    if (lower_.size() == upper_.size())
        return (*lower_.rbegin() + *upper_.begin()) / 2.0;
    return *lower_.rbegin();
}

std::optional<double> StreamingStatistics::aggregate(Aggregation kind) const {
    const std::optional<double> last =
        samples_.empty() ? std::nullopt : std::optional(samples_.back().y);
    switch (kind) {
        case Aggregation::Current:
            return std::nullopt;
        case Aggregation::First:
            return first_;
        case Aggregation::Last:
            return last;
        case Aggregation::Change:
            return first_ && last ? std::optional(*last - *first_) : std::nullopt;
        case Aggregation::Mean:
            // The mean is weighted by width along x. A single sample spans no width, so its own
            // value is the mean; several samples with no joined pair give nothing.
            if (samples_.size() == 1)
                return samples_.front().y;
            return duration_ > 0.0 ? std::optional(integral_ / duration_) : std::nullopt;
        case Aggregation::Integral:
            if (samples_.size() == 1)
                return 0.0;
            return duration_ > 0.0 ? std::optional(integral_) : std::nullopt;
        case Aggregation::Median:
            return median();
        case Aggregation::Min:
            if (!lower_.empty())
                return *lower_.begin();
            return upper_.empty() ? std::nullopt : std::optional(*upper_.begin());
        case Aggregation::Max:
            if (!upper_.empty())
                return *upper_.rbegin();
            return lower_.empty() ? std::nullopt : std::optional(*lower_.rbegin());
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk::traces
