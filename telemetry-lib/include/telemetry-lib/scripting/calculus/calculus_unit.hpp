#pragma once

#include <string>
#include <string_view>

namespace kelvanor::telemetry::scripting::calculus {

// The unit of a derivative or an integral of a channel in `unit`, along
// distance (metres) or time (seconds).
std::string calculus_unit(std::string_view unit, bool distance_axis, bool integral);

}  // namespace kelvanor::telemetry::scripting::calculus
