#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/present_samples.hpp"
#include "telemetry-lib/telemetry_files/storage_lock.hpp"

namespace kelvanor::telemetry {

// A channel's own nominal sampling interval and the time difference above which
// two neighbouring values are not joined. Both present, or both absent when the
// channel is not regular enough to tell.
struct SamplingEstimate {
    std::optional<double> interval;
    std::optional<double> gap_threshold;

    bool is_regular() const { return interval.has_value(); }
    friend bool operator==(const SamplingEstimate&, const SamplingEstimate&) = default;
};

// Robust estimate from time differences: the median of the positive finite
// differences, accepted when at least 60 % of them lie within 0.67..1.5 times
// it; gap threshold = max(4 x interval, 0.25 s). Needs at least 16 differences.
SamplingEstimate estimate_sampling_interval(std::vector<double>&& deltas);

// The estimate for one channel from the differences of neighbouring present
// samples (a pair across a discontinuity counts nothing). Large channels are
// sampled: 64 probes of at most 64 pairs each.
SamplingEstimate estimate_channel_sampling(const PresentSamples& present,
                                           std::span<const double> timestamps,
                                           std::span<const std::uint64_t> discontinuities);

// Per-channel cache of sampling estimates, guarded by its own reader-writer
// lock so that readers of a file (who hold only its read lock) can fill it. An
// entry is reused while the channel is unchanged, or has only grown at its end
// by at most a quarter.
class ChannelSamplingCache {
  public:
    ChannelSamplingCache() = default;
    ChannelSamplingCache(const ChannelSamplingCache& other);
    ChannelSamplingCache& operator=(const ChannelSamplingCache& other) = delete;

    SamplingEstimate estimate(std::size_t channel, const PresentSamples& present,
                              std::span<const double> timestamps,
                              std::span<const std::uint64_t> discontinuities) const;

    // Drops every entry; called whenever channel values or the channel set change.
    void clear();

  private:
    struct Slot {
        SamplingEstimate estimate;
        std::uint64_t present_count = 0;
        std::uint64_t first_index = 0;
        std::uint64_t last_index = 0;
        std::uint64_t first_time_bits = 0;
        std::uint64_t last_time_bits = 0;
        std::uint64_t discontinuity_count = 0;
    };

    mutable StorageLock lock_;
    mutable std::vector<std::optional<Slot>> slots_;
};

}  // namespace kelvanor::telemetry
