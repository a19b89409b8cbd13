#pragma once
// The label a stint widget's lap row carries.

#include <optional>
#include <string>

#include "telemetry-lib/laps/lap_type.hpp"

namespace kelvanor::desk {

// "–" for in, out and discontinuous laps, the number of a numbered lap, none for current and
// optimal laps and for a lap that is gone.
std::optional<std::string> stint_lap_label(const std::optional<telemetry::LapType>& type);

}  // namespace kelvanor::desk
