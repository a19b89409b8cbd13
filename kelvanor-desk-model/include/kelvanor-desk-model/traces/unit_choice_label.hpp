#pragma once
// The text a unit is listed by where the user picks a unit: its symbol, or a word for the units
// without one ("Count", "Unit Fraction", "None", "Custom"), so that no entry is blank.

#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk::traces {

kui::SharedString unit_choice_label(telemetry::ConcreteUnit unit);

}  // namespace kelvanor::desk::traces
