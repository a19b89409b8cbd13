#pragma once

#include <array>
#include <string_view>

namespace kelvanor::telemetry::scripting {

// The 26 names by which scripts reach an outing's semantic channels, in their
// fixed order.
inline constexpr std::array<std::string_view, 26> kPredefinedNames = {
    "speed",
    "heading",
    "time",
    "latitude",
    "longitude",
    "distance",
    "throttle",
    "brake",
    "clutch",
    "gear",
    "rpm",
    "steering_angle",
    "lateral_g",
    "longitudinal_g",
    "vertical_g",
    "yaw_rate",
    "distance_traveled",
    "track_distance",
    "delta_t",
    "time_gain",
    "lateral_offset",
    "elapsed_time",
    "computed_lateral_g",
    "computed_longitudinal_g",
    "horizontal_g",
    "computed_yaw_rate",
};

// True exactly for the 26 names (byte-exact).
bool is_predefined_name(std::string_view name);

// True when `name` occurs in the text with no ASCII letter, digit or
// underscore right before or after it.
bool occurs_as_identifier(std::string_view text, std::string_view name);

// True when a predefined name occurs in the text as a whole identifier: the
// characters around it are not ASCII letters, digits or underscores.
bool names_predefined_channel(std::string_view text);

}  // namespace kelvanor::telemetry::scripting
