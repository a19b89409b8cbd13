#pragma once
// The width of a unit's label in the body text style, folded over a list of units to size a
// unit column (the math channel preview's input list). A fraction is "Unit fraction", no unit
// "None", a custom unit "Custom", any other unit its symbol.

#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// One step of the fold: the larger of `widest` and this unit's label, at the window's text size.
double widest_unit_label(double widest, telemetry::ConcreteUnit unit, const kui::Window& window,
                         kui::App& app);

}  // namespace kelvanor::desk
