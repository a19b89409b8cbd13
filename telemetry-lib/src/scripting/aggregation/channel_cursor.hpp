#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {

// A channel's value at `time`, given the index of its first sample at or
// after that time (samples.size() when none is): the sample itself when its
// time is exact, else the line to it from the one before; nothing outside the
// samples or next to a gap.
std::optional<double> channel_value_from(std::span<const TimedSample> samples, std::size_t at,
                                         double time);

// Reads one channel at rising times, as a block's rows do: each search starts
// where the last one ended, so a block costs one walk over the channel
// instead of a search from its start per row. A time lower than the last one
// searches from the start again, so the answer never depends on the order of
// the reads.
class ChannelCursor {
  public:
    ChannelCursor() = default;
    explicit ChannelCursor(std::span<const TimedSample> samples) : samples_(samples) {}

    std::optional<double> value_at(double time);

  private:
    std::size_t first_at_or_after(double time);

    std::span<const TimedSample> samples_;
    std::size_t at_ = 0;
    double last_time_ = 0.0;
    bool has_last_ = false;
};

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
