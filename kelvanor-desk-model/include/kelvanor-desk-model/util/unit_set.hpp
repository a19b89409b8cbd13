#pragma once
// The display unit systems: metric or imperial, as the settings choose and the traces draw.

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::desk::settings_units {

enum class UnitSet { Metric, Imperial };
const application::UnitEnumSpec& unit_enum_spec(UnitSet);

}  // namespace kelvanor::desk::settings_units
