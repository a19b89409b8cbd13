#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// Names of the 15 kinds in number order.
std::span<const std::string_view> canonical_unit_names();
// Names of a kind's sub-units in index order; empty for None and Custom.
std::span<const std::string_view> sub_unit_names(CanonicalUnit kind);

// The sub-unit's name as written in saved forms ("KilometersPerHour");
// empty for None and Custom.
std::string_view sub_unit_name(ConcreteUnit unit);

// Time sub-units are also written on their own, by name.
std::string_view time_unit_name(TimeUnit unit);

}  // namespace kelvanor::telemetry
