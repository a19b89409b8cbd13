/*
 * Maps a labeled channel to its name and an optional role to its labeled channel, in both cases by
 * using the enum value as an index into a constant table.
 */
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"

namespace kelvanor::telemetry {
namespace {

// Entries must follow the order of LabeledChannel; a swapped pair still compiles but mislabels
// both channels.
constexpr std::array<std::string_view, labeled_channel_count> names = {
    "Speed",    "Heading",       "Latitude",      "Longitude", "Distance",
    "Throttle", "Brake",         "SteeringAngle", "Clutch",    "Gear",
    "Rpm",      "LongitudinalG", "LateralG",      "YawRate",   "VerticalG",
};

// Indexed by OptionalRole, whose order differs from LabeledChannel's: here Rpm comes before
// SteeringAngle.
constexpr std::array<LabeledChannel, 10> optional_role_order = {
    LabeledChannel::Throttle, LabeledChannel::Brake,         LabeledChannel::Clutch,
    LabeledChannel::Gear,     LabeledChannel::Rpm,           LabeledChannel::SteeringAngle,
    LabeledChannel::LateralG, LabeledChannel::LongitudinalG, LabeledChannel::VerticalG,
    LabeledChannel::YawRate,
};

}  // namespace

std::string_view labeled_channel_name(LabeledChannel channel) {
    return names[static_cast<std::size_t>(channel)];
}

LabeledChannel labeled_channel_of(OptionalRole role) {
    return optional_role_order[static_cast<std::size_t>(role)];
}

}  // namespace kelvanor::telemetry
