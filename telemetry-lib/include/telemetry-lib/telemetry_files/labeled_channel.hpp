#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::telemetry {

// The fifteen predefined roles a channel can play. The first five are mandatory:
// every file names a channel for each of them.
enum class LabeledChannel : std::uint8_t {
    Speed = 0,
    Heading = 1,
    Latitude = 2,
    Longitude = 3,
    Distance = 4,
    Throttle = 5,
    Brake = 6,
    SteeringAngle = 7,
    Clutch = 8,
    Gear = 9,
    Rpm = 10,
    LongitudinalG = 11,
    LateralG = 12,
    YawRate = 13,
    VerticalG = 14,
};

inline constexpr std::size_t labeled_channel_count = 15;
inline constexpr std::size_t mandatory_labeled_channel_count = 5;

inline constexpr std::array<LabeledChannel, labeled_channel_count> all_labeled_channels = {
    LabeledChannel::Speed,     LabeledChannel::Heading,       LabeledChannel::Latitude,
    LabeledChannel::Longitude, LabeledChannel::Distance,      LabeledChannel::Throttle,
    LabeledChannel::Brake,     LabeledChannel::SteeringAngle, LabeledChannel::Clutch,
    LabeledChannel::Gear,      LabeledChannel::Rpm,           LabeledChannel::LongitudinalG,
    LabeledChannel::LateralG,  LabeledChannel::YawRate,       LabeledChannel::VerticalG,
};

constexpr bool is_mandatory(LabeledChannel channel) {
    return static_cast<std::uint8_t>(channel) < mandatory_labeled_channel_count;
}

// The variant name ("Speed" .. "VerticalG"), used in messages and as a JSON key.
std::string_view labeled_channel_name(LabeledChannel channel);

// The ten optional roles in the order the script engine names its predefined
// channels ("throttle", "brake", "clutch", "gear", ...). Queries that take an
// optional role by number use this order.
enum class OptionalRole : std::uint8_t {
    Throttle = 0,
    Brake = 1,
    Clutch = 2,
    Gear = 3,
    Rpm = 4,
    SteeringAngle = 5,
    LateralG = 6,
    LongitudinalG = 7,
    VerticalG = 8,
    YawRate = 9,
};

LabeledChannel labeled_channel_of(OptionalRole role);

}  // namespace kelvanor::telemetry
