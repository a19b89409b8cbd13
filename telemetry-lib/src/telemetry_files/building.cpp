#include "telemetry-lib/telemetry_files/building.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "util/worker_pool.hpp"

namespace kelvanor::telemetry {
namespace {

std::unexpected<TelemetryBuildError> refuse(std::string message) {
    return std::unexpected(TelemetryBuildError{std::move(message)});
}

// Refuses at the first faulty channel. Names must be unique because later steps find a column by
// name and take the first match.
std::expected<void, TelemetryBuildError> check_channels(const TelemetrySamples& samples) {
    const std::uint64_t n = samples.timestamps.size();
    std::unordered_set<ChannelName, ChannelNameHash> seen;
    seen.reserve(samples.channels.size());
    for (const TelemetryChannel& channel : samples.channels) {
        if (!seen.insert(channel.name).second) {
            return refuse(fmt::format("duplicate channel {}", channel.name.to_string()));
        }
        // A column has one slot per timestamp, counting absent samples: 100 timestamps need a size
        // of 100 even if only 40 values are present.
        if (channel.values.size() != n) {
            return refuse(fmt::format("missmatch for channel {}", channel.name.to_string()));
        }
        if (channel.values.kind() == ChannelType::Point) {
            return refuse(
                fmt::format("point-valued channel {} cannot be materialized in TelemetryFile",
                            channel.name.to_string()));
        }
    }
    return {};
}

const TelemetryChannel* first_named(const std::vector<TelemetryChannel>& channels,
                                    const ChannelName& name) {
    for (const TelemetryChannel& channel : channels) {
        if (channel.name == name) {
            return &channel;
        }
    }
    return nullptr;
}

// Walks every role and skips those without a name, so an unassigned optional role is no error,
// while an assigned one must name a channel that exists.
std::expected<void, TelemetryBuildError> check_mandatory_channels(const TelemetrySamples& samples) {
    const MandatoryChannelNames& names = samples.mandatory_channel_names;
    for (LabeledChannel role : all_labeled_channels) {
        const auto& slot = names.get(role);
        if (!slot) {
            continue;
        }
        const TelemetryChannel* channel = first_named(samples.channels, *slot);
        if (!channel) {
            return refuse(fmt::format("missing mandatory channel {}", slot->to_string()));
        }
        // The test goes by name and not by role. An optional role that shares its name with a
        // required one therefore meets the same float demand.
        const bool must_be_float = *slot == names.speed() || *slot == names.heading() ||
                                   *slot == names.latitude() || *slot == names.longitude() ||
                                   *slot == names.distance();
        if (must_be_float && !channel->values.is_float()) {
            return refuse(fmt::format("mandatory channel {} must be float", slot->to_string()));
        }
    }
    return {};
}

// Where a column first goes backwards: the index, and the earlier index it
// is smaller than.
struct BackwardStep {
    std::uint64_t index = 0;
    std::uint64_t from = 0;
};

// The first time that is not finite and the first that goes backwards, found
// in one pass.
struct TimeFaults {
    std::optional<std::uint64_t> not_finite;
    std::optional<BackwardStep> backward;
};

TimeFaults first_time_faults(const std::vector<double>& t) {
    TimeFaults faults;
    // The walk ends at the first time that is not finite, so both times compared below are always
    // finite. For 0, 2, 1, NaN it records a backward step from index 1 to 2 and a non-finite time
    // at 3.
    for (std::uint64_t i = 0; i < t.size() && !faults.not_finite; ++i) {
        if (!std::isfinite(t[i])) {
            faults.not_finite = i;
        } else if (i > 0 && !faults.backward && !(t[i] >= t[i - 1])) {
            faults.backward = BackwardStep{i, i - 1};
        }
    }
    return faults;
}

// Each present distance is compared with the present one before it; a
// column present everywhere, as most are, is walked without asking, and the
// others over their present samples alone.
std::optional<BackwardStep> first_backward_distance(const ChannelValues& distance) {
    // Needs a float column, which the mandatory check has settled for distance. The span is
    // indexed by sample number, so absent samples have slots in it too.
    const std::span<const double> values = distance.dense_floats();
    const std::uint64_t n = distance.size();
    if (distance.present().count() == n) {
        for (std::uint64_t i = 1; i < n; ++i) {
            // Equal distances pass. Writing the test as a negated >= makes a NaN on either side
            // count as a step backwards, which a plain < would let through.
            if (!(values[i] >= values[i - 1])) {
                return BackwardStep{i, i - 1};
            }
        }
        return std::nullopt;
    }
    const std::vector<std::uint64_t> present = distance.present().indices();
    for (std::size_t k = 1; k < present.size(); ++k) {
        // Slots of absent samples are never compared. With 5, absent, 4 the present indices are 0
        // and 2, and the step is reported as index 2 from index 0.
        if (!(values[present[k]] >= values[present[k - 1]])) {
            return BackwardStep{present[k], present[k - 1]};
        }
    }
    return std::nullopt;
}

// Times and present distances must never decrease, and times must be finite:
// readers of damaged files can hand over anything. Where both go backwards,
// the earlier index is told, the distance first at one index.
std::expected<void, TelemetryBuildError> check_order(const TelemetrySamples& samples) {
    const std::vector<double>& t = samples.timestamps;
    // The lookup result is dereferenced unchecked, so this may run only after
    // check_mandatory_channels has found the distance channel.
    const ChannelValues& distance =
        first_named(samples.channels, samples.mandatory_channel_names.distance())->values;
    // The distances are walked beside the times: both are columns of the
    // whole file.
    std::optional<BackwardStep> step;
    TimeFaults faults;
    {
        // The task writes step while this thread writes faults, so neither touches the other's
        // result. Step is read only after this block has closed, and what the task captures by
        // reference is declared outside it and outlives it.
        BesideTask distances([&] { step = first_backward_distance(distance); });
        faults = first_time_faults(t);
    }
    // A time that is not finite is told before any backward step, even one at an earlier index.
    if (faults.not_finite) {
        const std::uint64_t i = *faults.not_finite;
        return refuse(fmt::format("timestamp at index {} is not finite: {}", i, t[i]));
    }
    const std::optional<BackwardStep>& time = faults.backward;
    if (step && (!time || step->index <= time->index)) {
        return refuse(fmt::format(
            "distance is not monotonically increasing at index {} -> {}: {} >= {}", step->from,
            step->index, distance.float_at(step->from), distance.float_at(step->index)));
    }
    if (time) {
        return refuse(
            fmt::format("timestamp is not monotonically increasing at index {} -> {}: {} >= {}",
                        time->from, time->index, t[time->from], t[time->index]));
    }
    return {};
}

// Gives the size of the list when no channel has the name, so a caller that has not checked
// beforehand must compare the result with the size.
std::size_t distance_position(const std::vector<TelemetryChannel>& channels,
                              const ChannelName& distance) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].name == distance) {
            return i;
        }
    }
    return channels.size();
}

}  // namespace

SampleIdentities SampleIdentities::first(std::uint64_t samples) {
    // Their fresh pages are backed on all cores before they are filled.
    SampleIdentities made;
    // Reserving comes first because the rooms need the final addresses. The filling below stays
    // within that capacity; a reallocation would move the data to pages that were not backed.
    made.ids.reserve(samples);
    made.revisions.reserve(samples);
    const RoomToBack rooms[] = {{made.ids.data(), samples * sizeof(std::uint64_t)},
                                {made.revisions.data(), samples * sizeof(std::uint32_t)}};
    back_column_rooms_in_parallel(rooms);
    for (std::uint64_t i = 0; i < samples; ++i) {
        made.ids.push_back(i);
    }
    // Every sample starts at revision 1, so three samples get ids 0, 1, 2 and revisions 1, 1, 1.
    made.revisions.assign(samples, 1);
    return made;
}

std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_samples(
    TelemetrySamples samples) {
    // Empty identities do not fit a file with samples, which makes the other overload number them
    // itself.
    return build_state_from_samples(std::move(samples), {});
}

std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_samples(
    TelemetrySamples samples, SampleIdentities identities) {
    // Taken now because the timestamps are moved away further down, while the count is still
    // needed for the identities.
    const std::uint64_t n = samples.timestamps.size();
    if (samples.video_positions && samples.video_positions->size() != n) {
        return refuse("missmatch for video information");
    }
    if (auto checked = check_channels(samples); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto checked = check_mandatory_channels(samples); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto checked = check_order(samples); !checked) {
        return std::unexpected(checked.error());
    }

    // Nothing below refuses any more. The names leave samples here, so later lines must read them
    // from the state.
    TelemetryFileState state(std::move(samples.mandatory_channel_names));
    state.labeled_assignments = assignments_from_names(state.mandatory_channel_names);
    state.finish_point = samples.finish_point;
    state.display_name = std::move(samples.display_name);
    // If either list has the wrong length both are replaced, so given ids are never paired with
    // made-up revisions.
    if (identities.ids.size() != n || identities.revisions.size() != n) {
        identities = SampleIdentities::first(n);
    }
    state.sample_ids = share_value(std::move(identities.ids));
    state.sample_revisions = share_value(std::move(identities.revisions));
    state.timestamps = share_value(std::move(samples.timestamps));
    // The position has to be found before the channels are moved out on the next statement.
    // Keep::Last is the opposite choice to the one made for a growing stream.
    state.distance_index = DistanceIndex::over_channel(
        distance_position(samples.channels, state.mandatory_channel_names.distance()),
        DistanceIndex::Keep::Last);
    state.channels = share_value(std::move(samples.channels));
    state.video_files = share_value(std::move(samples.video_files));
    state.metadata = share_value(std::move(samples.metadata));
    if (samples.video_positions) {
        state.video_positions = share_value(std::move(*samples.video_positions));
    }
    state.start_time = samples.start_time;
    state.is_exact = samples.is_exact;
    state.source = samples.source;
    return state;
}

std::expected<TelemetryFileState, TelemetryBuildError> build_state_from_stream_parts(
    TelemetryStreamParts parts) {
    for (const TelemetryChannel& channel : parts.channels) {
        // Every column must start at length zero, matching the timestamps, which this function
        // never fills.
        if (channel.values.size() != 0) {
            return refuse(fmt::format("stream channel {} must start without samples",
                                      channel.name.to_string()));
        }
    }
    TelemetryFileState state(std::move(parts.mandatory_channel_names));
    state.labeled_assignments = assignments_from_names(state.mandatory_channel_names);
    state.display_name = std::move(parts.display_name);
    state.start_time = parts.start_time;
    state.finish_point = parts.finish_point;
    state.source = parts.source;
    state.metadata = share_value(std::move(parts.metadata));
    state.is_exact = parts.is_exact;
    // An empty list, as opposed to none, records that the stream has video before any position has
    // arrived.
    if (parts.has_video) {
        state.video_positions = share_value(VideoPositions{});
    }
    // A growing file keeps the first sample of each distance; the index is the
    // distance column itself, so it grows with it.
    const std::size_t distance =
        distance_position(parts.channels, state.mandatory_channel_names.distance());
    // A distance channel that is missing or not float is no error here; the state just keeps its
    // default index.
    if (distance < parts.channels.size() && parts.channels[distance].values.is_float()) {
        state.distance_index = DistanceIndex::over_channel(distance, DistanceIndex::Keep::First);
    }
    state.channels = share_value(std::move(parts.channels));
    return state;
}

// Gives one running total per point, starting at 0 and ending with the whole length. Legs of 100
// and 50 give 0, 100, 150, and no points give an empty result.
std::vector<double> cumulative_haversine_distance(
    const std::vector<std::pair<double, double>>& points) {
    std::vector<double> result;
    if (points.empty()) {
        return result;
    }
    result.reserve(points.size());
    result.push_back(0.0);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a{points[i - 1].first, points[i - 1].second};
        const Point b{points[i].first, points[i].second};
        result.push_back(result.back() + haversine_distance(a, b));
    }
    return result;
}

std::vector<TelemetryChannel> placeholder_mandatory_channels(const std::vector<ChannelName>& names,
                                                             std::uint64_t n) {
    // Units are matched to names by position, so callers must pass speed, heading, latitude,
    // longitude and distance in that order. Names after the fifth are ignored, and fewer names
    // give fewer channels.
    static constexpr CanonicalUnit units[] = {CanonicalUnit::Speed, CanonicalUnit::Angle,
                                              CanonicalUnit::Angle, CanonicalUnit::Angle,
                                              CanonicalUnit::Distance};
    std::vector<TelemetryChannel> channels;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
        channels.push_back({ChannelValues::absent(ChannelType::Float, n), names[i], units[i]});
    }
    return channels;
}

}  // namespace kelvanor::telemetry
