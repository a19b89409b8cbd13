#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::scripting {

// The usual spacing of a run's outputs and the hole beyond which two outputs
// are not joined; both absent when the outputs are too few or too irregular.
struct OutputGapStatistic {
    std::optional<double> cadence;
    std::optional<double> gap_limit;
    std::uint64_t entry_count = 0;
};

// The outputs of a run (timestamp -> value or gap, ascending) read as a
// channel at any fractional sample position of the outing. It holds a copy of
// the outputs settled when it was made.
class SparseOutputChannel {
  public:
    explicit SparseOutputChannel(const OutingRunOutput& output);

    // The value at a fractional sample position: at a whole position the
    // output at that sample's time, between two samples the line between them.
    std::optional<double> value_at(const TelemetryFile& storage, double position) const;
    // The output at the time, else the line between the outputs around it
    // within the gap limit.
    std::optional<double> value_at_time(double time) const;
    OutputGapStatistic gap_statistic() const;

    std::span<const double> times() const { return times_; }

  private:
    std::vector<double> times_;  // settled outputs only
    std::vector<std::optional<double>> values_;
    mutable std::mutex statistic_lock_;
    mutable std::optional<OutputGapStatistic> statistic_;
};

// The output at exactly `time`, else the line between the nearest outputs on
// both sides when both carry values and their distance is within the limit.
std::optional<double> sparse_output_value_at_time(std::span<const double> times,
                                                  std::span<const std::optional<double>> values,
                                                  double time, std::optional<double> gap_limit);

}  // namespace kelvanor::telemetry::scripting
