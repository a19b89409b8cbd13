#pragma once
// The unit a trace shows its channel in: the trace's own choice while it names the channel's
// kind of quantity, else the unit system's default for that quantity.

#include <optional>

#include "kelvanor-desk-model/util/unit_set.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk::traces {

using settings_units::UnitSet;
using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

// km/h or mph, metres or feet, litres or US gallons, ...; unit 0 for None and Custom.
ConcreteUnit default_display_unit(CanonicalUnit quantity, UnitSet units);

ConcreteUnit resolve_display_unit(CanonicalUnit quantity, std::optional<ConcreteUnit> override_unit,
                                  UnitSet units);

// The kind of quantity a channel has on a lap; nothing when the lap's files lack the channel.
std::optional<CanonicalUnit> channel_quantity(const telemetry::scripting::Channel& channel,
                                              const telemetry::LapView& lap);

}  // namespace kelvanor::desk::traces
