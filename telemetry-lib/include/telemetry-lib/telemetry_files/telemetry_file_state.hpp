#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_sampling.hpp"
#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/telemetry_files/distance_index.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/telemetry_files/shared_value.hpp"
#include "telemetry-lib/telemetry_files/source_units.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/telemetry_files/video_position.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::telemetry {

struct FractionalPosition;

using TelemetryRevision = std::uint64_t;
using Metadata = std::map<std::string, std::string>;

// The record of one loaded outing. Column-sized fields are shared immutable
// values: copying a state copies pointers, and a writer changes such a field
// only through make_unique_value (copy on write). Only read or changed under
// the lock of the storage that owns it.
//
// Invariants kept by every constructor and operation:
//  1. every per-sample list (sample ids, revisions, channel columns, video
//     positions) is as long as `timestamps`;
//  2. `timestamps` never decreases;
//  3. a channel's present samples are exactly its present elements (kept by
//     ChannelValues itself);
//  4. channel names are unique;
//  5. every name in `mandatory_channel_names` names a channel, and the
//     channels of the five mandatory roles are Float;
//  6. present distance values never decrease (the distance index relies on it),
//     except around a not-a-number, which a chosen distance channel or an akln
//     recording may hold; the index of such a column carries its keys sorted;
//  7. the time index is `timestamps` itself (ties map to the last sample);
//  8. every discontinuity is below the sample count.
struct TelemetryFileState {
    explicit TelemetryFileState(MandatoryChannelNames names);

    std::optional<std::uint64_t> input_boundary;
    std::optional<Point> finish_point;
    TelemetryEvents events;
    MandatoryChannelNames mandatory_channel_names;
    std::optional<std::string> display_name;
    std::optional<SourceUnits> source_units;
    std::shared_ptr<const std::vector<double>> timestamps;
    std::shared_ptr<const std::vector<std::uint64_t>> sample_ids;
    std::shared_ptr<const std::vector<std::uint32_t>> sample_revisions;
    // Sample indices that start a new segment, ascending and unique: values are
    // never interpolated between sample i - 1 and sample i.
    std::shared_ptr<const std::vector<std::uint64_t>> discontinuities;
    std::shared_ptr<const std::vector<TelemetryChannel>> channels;
    std::shared_ptr<const std::vector<std::string>> video_files;
    std::shared_ptr<const Metadata> metadata;
    DistanceIndex distance_index;
    TelemetryRevision revision = 0;
    ChannelSamplingCache derived_cache;
    LabeledAssignments labeled_assignments;
    // Absent, or exactly one entry per sample.
    std::shared_ptr<const VideoPositions> video_positions;
    std::optional<DateTime> start_time;
    bool is_exact = false;
    TelemetrySource source = TelemetrySource::Other;

    std::uint64_t sample_count() const { return timestamps->size(); }
    std::span<const double> time_column() const { return *timestamps; }
    std::span<const std::uint64_t> discontinuity_list() const { return *discontinuities; }

    // Position of the first channel with this name.
    std::optional<std::size_t> channel_index(const ChannelName& name) const;
    const TelemetryChannel* find_channel(const ChannelName& name) const;
    // The channel playing a role, when its slot names one that exists.
    const TelemetryChannel* role_channel(LabeledChannel role) const;
    // The indices where channel k holds a value.
    const PresentSamples& present_samples(std::size_t channel) const;

    // The sampling estimate of a channel, through the cache.
    SamplingEstimate sampling_estimate(std::size_t channel) const;

    // Channel value at a fractional index, interpolated by time inside one
    // segment and never across a gap of the channel (integers take the nearer
    // sample). A channel position outside the list is a programming error.
    SampleValue value_at(double x, std::size_t channel) const;
    // The same at a position placed once for many channels.
    SampleValue value_at(const FractionalPosition& position, std::size_t channel) const;

    // The file's display name, or the one-character fallback.
    std::string display_name_or(char fallback) const;

    // Whether any discontinuity lies in [first, last].
    bool has_discontinuity_in(std::uint64_t first, std::uint64_t last) const;

    // Writers (under the write lock): the channel list made unique for changes;
    // the sampling cache is emptied since values may change.
    std::vector<TelemetryChannel>& channels_for_change();
    // Writers that only append samples at the end (stream receivers): the cache
    // is kept, since an estimate stays valid while a channel grows a little.
    std::vector<TelemetryChannel>& channels_for_append() { return make_unique_value(channels); }
};

// The latitude and longitude columns when both channels exist and are Float.
std::optional<std::pair<ChannelValues, ChannelValues>> position_columns(
    const TelemetryFileState& state);

// Labeled assignments of a freshly built file: Defined for each filled slot,
// None for each empty one.
LabeledAssignments assignments_from_names(const MandatoryChannelNames& names);

}  // namespace kelvanor::telemetry
