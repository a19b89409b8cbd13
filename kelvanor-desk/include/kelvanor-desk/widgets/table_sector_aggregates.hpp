#pragma once
// The built-in aggregates of a stretch of a lap series' statistic samples (x = lap time) in one
// pass, as a sector row of the lap table needs them all for every column: first, last, change,
// the time-weighted mean and the integral over time (trapezoids between consecutive finite
// samples), min, max and, when asked for, the median. The same values as aggregating the samples
// one aggregation at a time.

#include <optional>
#include <span>

#include "kelvanor-desk-model/traces/series_chunk.hpp"
#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::desk {

class SectorAggregates {
  public:
    SectorAggregates(std::span<const traces::ReadoutValue> samples, bool with_median);
    std::optional<double> value(telemetry::Aggregation kind) const;

  private:
    std::size_t count_ = 0;
    double first_ = 0.0;
    double last_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
    double area_ = 0.0;
    double duration_ = 0.0;
    std::optional<double> median_;
};

// The statistic samples whose lap time lies in [start, end], from samples in lap time order.
std::span<const traces::ReadoutValue> samples_between(std::span<const traces::ReadoutValue> samples,
                                                      double start, double end);

}  // namespace kelvanor::desk
