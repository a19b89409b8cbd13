#pragma once
// The unit chosen for each script argument in the current workspace, held by the entity of the
// ArgumentUnitsEntity global. The workspace saves and restores the map; a change to it marks
// the workspace changed. Before workspaces kept it, the map was persisted under
// "script-argument-units": that value, when it reads, is where a first run starts.

#include <string_view>

#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/util/unit_set.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using ArgumentUnits = application::records::units::ArgumentUnits;

inline constexpr std::string_view script_argument_units_key = "script-argument-units";

struct ArgumentUnitsEntity {
    kui::Entity<ArgumentUnits> entity;
};

// With the map of the current workspace.
void install_script_argument_units(kui::App& app, ArgumentUnits initial = {});

// The current map; empty without the global.
ArgumentUnits script_argument_units(const kui::App& app);
// Replaces the map and notifies its observers; without the global the map is dropped.
void replace_script_argument_units(kui::App& app, ArgumentUnits units);

// The unit an argument is shown in: the one remembered under the key when it is of the kind,
// else the kind's default in the unit set.
telemetry::ConcreteUnit argument_display_unit(const ArgumentUnits& units, std::string_view key,
                                              telemetry::CanonicalUnit kind,
                                              settings_units::UnitSet unit_set);
// Remembers the unit chosen under the key and redraws every window, so that every field with
// the same key switches unit; the unit already remembered under the key changes nothing.
void set_script_argument_unit(kui::App& app, std::string_view key, telemetry::ConcreteUnit unit);

}  // namespace kelvanor::desk
