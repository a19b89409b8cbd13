/*
 * Works out the aggregates of a lap's samples between two points. samples_between cuts the window,
 * the constructor passes its samples to add, which keeps running totals, and value reads the
 * answers from them. A median cannot be kept as a running total, so it takes a second pass and
 * stays none unless the constructor was asked for it.
 */
#include "kelvanor-desk/widgets/table_sector_aggregates.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvanor::desk {

namespace {

bool finite(const traces::ReadoutValue& s) {
    return s.value && std::isfinite(s.x) && std::isfinite(*s.value);
}

std::optional<double> median_of(const SectorSamples& samples) {
    std::vector<double> values;
    values.reserve(samples.inside.size() + 2);
    samples.for_each([&values](const traces::ReadoutValue& s) {
        if (finite(s))
            values.push_back(*s.value);
    });
    if (values.empty())
        return std::nullopt;
    const auto mid = static_cast<std::ptrdiff_t>(values.size() / 2);
    // After this nothing before mid is larger than the value at mid, so for an even count the
    // lower middle value is the largest of that front part. For 4, 1, 3, 2 mid is 2, upper is 3,
    // the front's largest is 2 and the median is 2.5.
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    const double upper = values[static_cast<std::size_t>(mid)];
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + mid) + upper) * 0.5;
}

}  // namespace

SectorAggregates::SectorAggregates(const SectorSamples& samples, bool with_median) {
    samples.for_each([this](const traces::ReadoutValue& s) { add(s); });
    if (with_median)
        median_ = median_of(samples);
}

void SectorAggregates::add(const traces::ReadoutValue& s) {
    if (!finite(s)) {
        in_run_ = false;  // a sample without a value breaks the trapezoids
        return;
    }
    const double v = *s.value;
    if (count_ == 0) {
        first_ = min_ = max_ = v;
    } else {
        min_ = std::min(min_, v);
        max_ = std::max(max_, v);
    }
    last_ = v;
    ++count_;
    if (in_run_) {
        const double dt = s.x - previous_x_;
        // A repeated or backward x adds no area, but its sample still starts the next trapezoid.
        // Values 10 and 20 lying 0.5 apart add 7.5 to the area and 0.5 to the duration.
        if (std::isfinite(dt) && dt > 0.0) {
            area_ += (previous_value_ + v) * 0.5 * dt;
            duration_ += dt;
        }
    }
    in_run_ = true;
    previous_x_ = s.x;
    previous_value_ = v;
}

std::optional<double> SectorAggregates::value(telemetry::Aggregation kind) const {
    if (count_ == 0 || kind == telemetry::Aggregation::Current)
        return std::nullopt;
    switch (kind) {
        case telemetry::Aggregation::First:
            return first_;
        case telemetry::Aggregation::Last:
            return last_;
        case telemetry::Aggregation::Change:
            return last_ - first_;
        case telemetry::Aggregation::Mean:
            // The mean is weighted by distance in x, and gaps count in neither area nor duration.
            // A single sample has no width, so it is its own mean. Several samples that never
            // formed a trapezoid give none, which avoids dividing by zero.
            if (count_ == 1)
                return first_;
            return duration_ == 0.0 ? std::nullopt : std::optional(area_ / duration_);
        case telemetry::Aggregation::Integral:
            if (count_ == 1)
                return 0.0;
            return duration_ == 0.0 ? std::nullopt : std::optional(area_);
        case telemetry::Aggregation::Median:
            return median_;
        case telemetry::Aggregation::Min:
            return min_;
        case telemetry::Aggregation::Max:
            return max_;
        case telemetry::Aggregation::Current:
            break;
    }
    return std::nullopt;
}

SectorSamples samples_between(std::span<const traces::ReadoutValue> samples, double start,
                              double end) {
    return telemetry::window_part(samples, &traces::ReadoutValue::x, start, end);
}

}  // namespace kelvanor::desk
