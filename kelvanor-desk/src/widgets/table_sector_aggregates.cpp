#include "kelvanor-desk/widgets/table_sector_aggregates.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvanor::desk {

namespace {

bool finite(const traces::ReadoutValue& s) {
    return s.value && std::isfinite(s.x) && std::isfinite(*s.value);
}

std::optional<double> median_of(std::span<const traces::ReadoutValue> samples) {
    std::vector<double> values;
    values.reserve(samples.size());
    for (const auto& s : samples)
        if (finite(s))
            values.push_back(*s.value);
    if (values.empty())
        return std::nullopt;
    const auto mid = static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    const double upper = values[static_cast<std::size_t>(mid)];
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + mid) + upper) * 0.5;
}

}  // namespace

SectorAggregates::SectorAggregates(std::span<const traces::ReadoutValue> samples,
                                   bool with_median) {
    const traces::ReadoutValue* previous = nullptr;
    for (const traces::ReadoutValue& s : samples) {
        if (!finite(s)) {
            previous = nullptr;  // a sample without a value breaks the trapezoids
            continue;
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
        if (previous) {
            const double dt = s.x - previous->x;
            if (std::isfinite(dt) && dt > 0.0) {
                area_ += (*previous->value + v) * 0.5 * dt;
                duration_ += dt;
            }
        }
        previous = &s;
    }
    if (with_median)
        median_ = median_of(samples);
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

std::span<const traces::ReadoutValue> samples_between(std::span<const traces::ReadoutValue> samples,
                                                      double start, double end) {
    const auto first =
        std::lower_bound(samples.begin(), samples.end(), start,
                         [](const traces::ReadoutValue& s, double x) { return s.x < x; });
    const auto past = std::upper_bound(
        first, samples.end(), end, [](double x, const traces::ReadoutValue& s) { return x < s.x; });
    return {first, past};
}

}  // namespace kelvanor::desk
