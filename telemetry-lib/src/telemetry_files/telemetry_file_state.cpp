/*
 * Keeps a telemetry file's columns behind shared handles and answers lookups and interpolated
 * reads over them. A channel is found by name or by role and then addressed by its row in the
 * channel list. value_at() turns a position into two neighbouring samples and picks or blends
 * their values. Sampling estimates go through derived_cache, which has to be cleared when channels
 * change.
 */
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"

namespace kelvanor::telemetry {

// Each column starts as an empty shared value, not a null handle, so the methods below can
// dereference them without a check.
TelemetryFileState::TelemetryFileState(MandatoryChannelNames names)
    : mandatory_channel_names(std::move(names)),
      timestamps(share_value(std::vector<double>{})),
      sample_ids(share_value(std::vector<std::uint64_t>{})),
      sample_revisions(share_value(std::vector<std::uint32_t>{})),
      discontinuities(share_value(std::vector<std::uint64_t>{})),
      channels(share_value(std::vector<TelemetryChannel>{})),
      video_files(share_value(std::vector<std::string>{})),
      metadata(share_value(Metadata{})) {}

// Scans from the front, so the first match wins if a name occurs twice. The result is a row in
// channels and holds only while the order of that list stays the same.
std::optional<std::size_t> TelemetryFileState::channel_index(const ChannelName& name) const {
    for (std::size_t i = 0; i < channels->size(); ++i) {
        if ((*channels)[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// The pointer refers to an element inside the channel vector. Adding channels can reallocate that
// vector, so don't keep the pointer across a change.
const TelemetryChannel* TelemetryFileState::find_channel(const ChannelName& name) const {
    const auto index = channel_index(name);
    return index ? &(*channels)[*index] : nullptr;
}

// Null covers two cases: the role has no name assigned, or the assigned name isn't among the
// channels.
const TelemetryChannel* TelemetryFileState::role_channel(LabeledChannel role) const {
    const auto& slot = mandatory_channel_names.get(role);
    return slot ? find_channel(*slot) : nullptr;
}

// The row isn't range-checked here, so the caller must pass one below channels->size().
const PresentSamples& TelemetryFileState::present_samples(std::size_t channel) const {
    return (*channels)[channel].values.present();
}

SamplingEstimate TelemetryFileState::sampling_estimate(std::size_t channel) const {
    return derived_cache.estimate(channel, present_samples(channel), time_column(),
                                  discontinuity_list());
}

SampleValue TelemetryFileState::value_at(double x, std::size_t channel) const {
    return value_at(place_fraction(*this, x), channel);
}

SampleValue TelemetryFileState::value_at(const FractionalPosition& position,
                                         std::size_t channel) const {
    if (channel >= channels->size()) {
        fail_invariant("channel row is outside the channel list");
    }
    const ChannelValues& values = (*channels)[channel].values;
    const auto neighbours = neighbour_samples(*this, position, channel);
    // The absent value still carries the channel's own kind, so a caller can tell an integer gap
    // from a float gap.
    if (!neighbours) {
        return SampleValue::absent(values.kind());
    }
    if (values.is_int()) {
        // Integers are not blended: the nearer sample wins, a tie takes the lower.
        const std::uint64_t pick =
            neighbours->fraction > 0.5 ? neighbours->upper : neighbours->lower;
        return SampleValue::of_int(values.int_at(pick));
    }
    return SampleValue::of_float(lerp_clamped(values.float_at(neighbours->lower),
                                              values.float_at(neighbours->upper),
                                              neighbours->fraction));
}

// Both ends are included, and a reversed range counts as empty. With discontinuities at 100 and
// 250, the range 101 to 249 gives false and 101 to 250 gives true.
bool TelemetryFileState::has_discontinuity_in(std::uint64_t first, std::uint64_t last) const {
    if (first > last) {
        return false;
    }
    // The binary search needs the list in ascending order. It finds the first entry not below
    // first, so one comparison with last settles the answer.
    auto it = std::lower_bound(discontinuities->begin(), discontinuities->end(), first);
    return it != discontinuities->end() && *it <= last;
}

std::string TelemetryFileState::display_name_or(char fallback) const {
    return display_name ? *display_name : std::string(1, fallback);
}

// Cached estimates depend on the channels' samples, so they are dropped before a writable list is
// handed out. Fetch the reference anew for each round of changes: writes through an old one don't
// clear estimates cached since.
std::vector<TelemetryChannel>& TelemetryFileState::channels_for_change() {
    derived_cache.clear();
    return make_unique_value(channels);
}

// Needs both channels present and both stored as floats. An integer latitude or longitude is
// treated like a missing one.
std::optional<std::pair<ChannelValues, ChannelValues>> position_columns(
    const TelemetryFileState& state) {
    const TelemetryChannel* latitude = state.find_channel(state.mandatory_channel_names.latitude());
    const TelemetryChannel* longitude =
        state.find_channel(state.mandatory_channel_names.longitude());
    if (!latitude || !longitude || !latitude->values.is_float() || !longitude->values.is_float()) {
        return std::nullopt;
    }
    return std::make_pair(latitude->values, longitude->values);
}

LabeledAssignments assignments_from_names(const MandatoryChannelNames& names) {
    LabeledAssignments assignments;
    for (LabeledChannel role : all_labeled_channels) {
        const auto& slot = names.get(role);
        assignments[role] =
            slot ? LabeledChannelAssignment::defined(*slot) : LabeledChannelAssignment::none();
    }
    return assignments;
}

}  // namespace kelvanor::telemetry
