#pragma once
// One channel's value at chosen instants, one per lap or event and each in its own source: the
// first step of turning the channel into a series of per-lap or per-event values.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"

namespace kelvanor::telemetry {

// An instant to read: the source (its index in the caller's source table) and a time in that
// source's own time base.
struct SampleRequest {
    std::size_t source = 0;
    double time = 0.0;
};

// One source of a computation: its storage and, per channel slot, the channel's row in the
// source's channel list, or nothing where the source does not hold that channel.
struct SampleSource {
    StorageHandle storage;
    std::vector<std::optional<std::size_t>> columns;
};

// A channel's sample at a requested time: the fractional sample index it was read at in its
// source, and the value there (present, integer or float as the channel is).
struct ChannelSampleAt {
    double position = 0.0;
    SampleValue value;
    friend bool operator==(const ChannelSampleAt&, const ChannelSampleAt&) = default;
};

// One sample per request, in order. A request gives nothing when it is absent, when its source
// does not hold the channel in `channel_slot`, when the source's time lookup places no sample at
// its time (after the last sample, or in a gap between recorded segments; a time before the
// first sample reads that sample), or when the channel holds no value there. The
// caller builds requests and sources from one list of sources and channels, so each request's
// source index and the slot lie within the table; a source's storage must still be alive.
// Each read holds that source's read lock; no request, no lock.
std::vector<std::optional<ChannelSampleAt>> sample_channel_at(
    std::span<const std::optional<SampleRequest>> requests, std::span<const SampleSource> sources,
    std::size_t channel_slot);

}  // namespace kelvanor::telemetry
