#pragma once
// The settings a saved workspace carries under `settings`: the display units and vehicle
// geometry of the application settings, the global script settings, the unit chosen for each
// script argument and the lap details preferences. Every key is defaulted, so an empty object
// (or an older document without some of them) reads; the writer writes all five in order.

#include <memory>

#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"

namespace kelvanor::desk {

struct WorkspaceSettings {
    UnitSet unit_set = UnitSet::Metric;
    SatelliteViewSettings satellite_view{};
    // Setting name to setting ({"value", "unit"}), `{}` when there are none; the script
    // settings store checks the values (their number, finite values) when they are applied.
    // Shared: a capture takes the store's set as it is, without copying it.
    std::shared_ptr<const application::records::units::ScriptSettings::Value> script_settings =
        std::make_shared<const application::records::units::ScriptSettings::Value>();
    ArgumentUnits script_argument_units{};
    SharedLapDetailsPreferences lap_details = std::make_shared<const SavedLapDetailsPreferences>();
    static const application::RecordSpec<WorkspaceSettings>& spec();
};

// Earlier versions wrote the script settings with bare numbers among the settings, or inside
// one member `values`; this gives the settings with `script_settings` in the current form.
Json with_current_script_settings(Json settings);

}  // namespace kelvanor::desk
