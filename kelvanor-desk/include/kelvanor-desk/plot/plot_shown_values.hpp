#pragma once
// A plot as the chip of shown values reads it: its title and, in axis and channel order, whether
// each of its channel traces shows its value at the cursor.

#include "kelvanor-desk/components/settings_form/shown_values_chip.hpp"

namespace kelvanor::desk {

class TelemetryPlot;

settings_form::ShownValuesPlot plot_shown_values(const TelemetryPlot& plot);

}  // namespace kelvanor::desk
