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
#include "telemetry-lib/aggregation/clip_samples_to_window.hpp"

namespace kelvanor::desk {

using SectorSamples = telemetry::WindowPart<traces::ReadoutValue>;

class SectorAggregates {
  public:
    SectorAggregates(const SectorSamples& samples, bool with_median);
    std::optional<double> value(telemetry::Aggregation kind) const;

  private:
    void add(const traces::ReadoutValue& sample);

    std::size_t count_ = 0;
    double first_ = 0.0;
    double last_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
    double area_ = 0.0;
    double duration_ = 0.0;
    std::optional<double> median_;
    // The last finite sample of a run of trapezoids, while one runs.
    bool in_run_ = false;
    double previous_x_ = 0.0;
    double previous_value_ = 0.0;
};

// The statistic samples of the lap time window [start, end], from samples in lap time order: those
// inside it and, at each edge, the sample lying on it or one interpolated between its neighbours.
SectorSamples samples_between(std::span<const traces::ReadoutValue> samples, double start,
                              double end);

}  // namespace kelvanor::desk
