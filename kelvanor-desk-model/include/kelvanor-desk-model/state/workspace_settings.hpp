#pragma once
// The settings a saved workspace carries under `settings`: the display units and vehicle
// geometry of the application settings, the global script settings, the unit chosen for each
// script argument and the lap details preferences. Every key is defaulted, so an empty object
// (or an older document without some of them) reads; the writer writes all five in order.

#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"

namespace kelvanor::desk {

// The script settings as the workspace carries them: {"values": {name: setting}}, each setting
// read as its record ({"value", "unit"}); the script settings store checks the values (their
// number, finite values) when they are applied.
struct SavedScriptSettings {
    application::records::units::ScriptSettings::Value values{};
    static const application::RecordSpec<SavedScriptSettings>& spec();
};

struct WorkspaceSettings {
    UnitSet unit_set = UnitSet::Metric;
    SatelliteViewSettings satellite_view{};
    SavedScriptSettings script_settings{};
    ArgumentUnits script_argument_units{};
    SavedLapDetailsPreferences lap_details{};
    static const application::RecordSpec<WorkspaceSettings>& spec();
};

// Workspaces written before the script settings were wrapped held the names at the top of
// `script_settings`, a setting as a bare number or as its record; this gives the settings with
// that member in the current form.
Json with_wrapped_script_settings(Json settings);

}  // namespace kelvanor::desk
