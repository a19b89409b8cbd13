#pragma once
// The running statistics of a lap series over its statistic samples (x = lap time): first and
// last value, the trapezoid integral over time, and the median through two balanced multisets.
// Records can be taken back from the end, so a live lap can be cut back and re-extended.

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "telemetry-lib/aggregation/aggregation.hpp"

namespace kelvanor::desk::traces {

using telemetry::Aggregation;

struct StatisticSample {
    std::uint64_t counter = 0;  // the number of records seen before this one
    double x = 0.0;
    double y = 0.0;
};

class StreamingStatistics {
  public:
    // Counts the record, and keeps it when its value is present and x and value are finite.
    void push(double x, std::optional<double> value);
    // Takes back every record from `counter` on (kept or not); the counter becomes `counter`.
    void cut_back_to(std::uint64_t counter);

    std::optional<double> aggregate(Aggregation kind) const;

    std::uint64_t counter() const { return counter_; }
    const std::vector<StatisticSample>& samples() const { return samples_; }

  private:
    void rebalance();
    void remove_value(double y);
    std::optional<double> median() const;

    std::optional<double> first_;
    std::uint64_t counter_ = 0;
    std::vector<StatisticSample> samples_;
    double integral_ = 0.0;
    double duration_ = 0.0;
    // Every value in lower_ <= every value in upper_; lower_ holds as many or one more.
    std::multiset<double> lower_;
    std::multiset<double> upper_;
};

}  // namespace kelvanor::desk::traces
