#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"

// Typed columns of the lap channel collectors: one channel's samples at the
// collector's positions turned into an integer or a float column with the
// channel's names and kind, or into nothing when the channel has no sample.
namespace kelvanor::telemetry {

// One sample of a channel at one position: absent (nothing), or an integer or
// float sample whose value may be missing. Point samples count as absent.
using TypedSample = std::optional<SampleValue>;

struct TypedChannelColumn {
    ChannelValues values;  // Int or Float, one entry per position
    ChannelName names;
    ChannelType kind = ChannelType::Float;  // the channel's own kind

    friend bool operator==(const TypedChannelColumn&, const TypedChannelColumn&) = default;
};

// A channel sampled by a collector: its names, its kind and its samples.
struct SampledChannelRecord {
    ChannelName names;
    ChannelType kind = ChannelType::Float;
    std::vector<TypedSample> samples;
};

// Where a collector samples: a loaded file (by its index in the collector's
// list) and a row of it, or nothing for a position without data.
struct CollectorPosition {
    std::size_t file = 0;
    std::uint64_t row = 0;
};
using OptionalCollectorPosition = std::optional<CollectorPosition>;

// What a lap channel collector copies channels from.
class LapChannelSource {
  public:
    virtual ~LapChannelSource() = default;
    // The channel's kind; nothing when it is unknown.
    virtual std::optional<ChannelType> channel_kind(const ChannelName& names) const = 0;
    // One sample per position, in order.
    virtual std::vector<TypedSample> sample_channel(
        std::size_t channel_index, std::span<const OptionalCollectorPosition> positions) const = 0;
};

// The values alone: the first sample that is not absent decides the type
// (nothing when every sample is absent or there is none); integers become the
// nearest float in a Float column, floats are truncated toward zero with
// saturation in an Integer column (NaN gives 0).
std::optional<ChannelValues> typed_column(std::span<const TypedSample> samples);

// The column of a sampled record with the record's names and kind; the record
// is consumed either way.
std::optional<TypedChannelColumn> typed_column_from_samples(SampledChannelRecord&& record);

// Samples the channel at every position, then asks the source for its kind;
// an unknown kind gives no column.
std::optional<TypedChannelColumn> typed_column_from_source(
    const LapChannelSource& source, std::span<const OptionalCollectorPosition> positions,
    std::size_t channel_index, const ChannelName& names);

// Samples the channel from the loaded files by its names, then takes its kind
// from the first file, in list order, that has the channel; no file with it,
// or an unknown kind there, gives no column.
std::optional<TypedChannelColumn> typed_column_from_sources(
    std::span<const FileHandle> files, std::span<const OptionalCollectorPosition> positions,
    std::size_t channel_index, const ChannelName& names);

}  // namespace kelvanor::telemetry
