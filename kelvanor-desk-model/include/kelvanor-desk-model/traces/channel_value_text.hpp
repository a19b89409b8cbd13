#pragma once
// The text of one channel value as plots, value widgets and lap tables show it: the number with
// the channel's display precision, then its unit label.

#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk::traces {

// Decimals of a value of the channel: lap-time deltas 3, other computed channels 2; speed and
// heading 2 below 3 and 1 from there; time 3; coordinates 5; gear and engine speed 0; the
// accelerations and yaw rate 2; pedals, steering, recorded and scripted channels 2 below 3 and
// 1 from there. A smoothed channel follows its inner channel.
std::uint16_t display_precision(const telemetry::scripting::Channel& channel, double value);

// The value with `decimals` decimals followed by the unit: a label of one byte ("%") follows the
// number directly, longer ones ("km/h", and a lone non-ASCII sign such as "°") after a space.
std::string format_value_with_unit(double value, std::uint16_t decimals, std::string_view label);

}  // namespace kelvanor::desk::traces
