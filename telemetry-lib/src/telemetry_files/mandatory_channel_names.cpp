/*
 * Holds one optional channel name per labeled channel, in slots indexed by the enum value. The
 * constructor fills the first five, set replaces one while refusing to empty a mandatory role, and
 * get and names read them back. The field name table uses the same index, so both depend on the
 * order of LabeledChannel.
 */
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"

#include <string>

namespace kelvanor::telemetry {
namespace {

constexpr std::array<std::string_view, labeled_channel_count> field_names = {
    "speed",    "heading",        "latitude",       "longitude", "distance",
    "throttle", "brake",          "steering_angle", "clutch",    "gear",
    "rpm",      "longitudinal_g", "lateral_g",      "yaw_rate",  "vertical_g",
};

std::size_t slot_of(LabeledChannel role) {
    return static_cast<std::size_t>(role);
}

}  // namespace

MandatoryChannelNames::MandatoryChannelNames(ChannelName speed, ChannelName heading,
                                             ChannelName latitude, ChannelName longitude,
                                             ChannelName distance) {
    // The literal slots 0 to 4 rely on the enum starting with speed, heading, latitude, longitude
    // and distance, as the field name table does.
    slots_[0] = std::move(speed);
    slots_[1] = std::move(heading);
    slots_[2] = std::move(latitude);
    slots_[3] = std::move(longitude);
    slots_[4] = std::move(distance);
}

MandatoryChannelNames MandatoryChannelNames::for_system(std::string_view system) {
    const std::string s(system);
    return MandatoryChannelNames({s, "speed"}, {s, "heading"}, {s, "latitude"}, {s, "longitude"},
                                 {s, "distance"});
}

const std::optional<ChannelName>& MandatoryChannelNames::get(LabeledChannel role) const {
    return slots_[slot_of(role)];
}

std::expected<void, ChannelAssignmentError> MandatoryChannelNames::set(
    LabeledChannel role, std::optional<ChannelName> name) {
    if (is_mandatory(role) && !name) {
        // Returning before the assignment leaves the earlier name in place; an optional role may
        // be cleared with nullopt.
        return std::unexpected(ChannelAssignmentError::requires_channel(role));
    }
    slots_[slot_of(role)] = std::move(name);
    return {};
}

std::vector<ChannelName> MandatoryChannelNames::names() const {
    std::vector<ChannelName> result;
    // Names come out in slot order, and one that fills two slots appears twice.
    for (const auto& slot : slots_) {
        if (slot) {
            result.push_back(*slot);
        }
    }
    return result;
}

std::string_view MandatoryChannelNames::field_name(LabeledChannel role) {
    return field_names[slot_of(role)];
}

}  // namespace kelvanor::telemetry
