#pragma once
// The unit chosen for each script argument in the current workspace, held by the entity of the
// ArgumentUnitsEntity global. The workspace saves and restores the map; a change to it marks
// the workspace changed. Before workspaces kept it, the map was persisted under
// "script-argument-units": that value, when it reads, is where a first run starts.

#include <string_view>

#include "kelvanor-application/records/units/unit_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using ArgumentUnits = application::records::units::ArgumentUnits;

inline constexpr std::string_view script_argument_units_key = "script-argument-units";

struct ArgumentUnitsEntity {
    kui::Entity<ArgumentUnits> entity;
};

void install_script_argument_units(kui::App& app);

// The current map; empty without the global.
ArgumentUnits script_argument_units(const kui::App& app);
// Replaces the map and notifies its observers; without the global the map is dropped.
void replace_script_argument_units(kui::App& app, ArgumentUnits units);

}  // namespace kelvanor::desk
