#include "kelvanor-desk-model/state/workspace_settings.hpp"

namespace kelvanor::desk {
namespace {

using application::field;

constexpr application::FieldOptions defaulted = {.defaulted = true};

// A version of the program wrote the settings inside one member "values". A setting that is
// itself named "values" is a number or holds a numeric "value", which that member (an object of
// settings) never is.
bool is_wrapped(const Json& saved) {
    if (!saved.is_object() || saved.size() != 1 || !saved.contains("values") ||
        !saved["values"].is_object())
        return false;
    const Json& values = saved["values"];
    return !(values.contains("value") && values["value"].is_number());
}

}  // namespace

const application::RecordSpec<WorkspaceSettings>& WorkspaceSettings::spec() {
    using S = WorkspaceSettings;
    using application::Record;
    static const auto spec = application::declare_record<S>(
        {.name = "WorkspaceSettings",
         .identity = "kelvanor_desk::workspaces::WorkspaceSettings",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&S::unit_set, application::UnitEnum<UnitSet>>("unit_set", defaulted),
         field<&S::satellite_view, Record<SatelliteViewSettings>>("satellite_view", defaulted),
         field<&S::script_settings,
               application::kinds::Shared<application::records::units::ScriptSettings>>(
             "script_settings",
             {.defaulted = true, .description = "the named numbers scripts read"}),
         field<&S::script_argument_units, Record<ArgumentUnits>>("script_argument_units",
                                                                 defaulted),
         field<&S::lap_details, application::kinds::Shared<Record<SavedLapDetailsPreferences>>>(
             "lap_details", defaulted)});
    return spec;
}

Json with_current_script_settings(Json settings) {
    if (!settings.is_object() || !settings.contains("script_settings"))
        return settings;
    Json& saved = settings["script_settings"];
    if (!saved.is_object())
        return settings;
    if (is_wrapped(saved)) {
        Json values = std::move(saved["values"]);
        saved = std::move(values);
    }
    // The first form held bare numbers too, which a setting's record does not read.
    for (auto& [name, entry] : saved.items()) {
        if (entry.is_number())
            entry = Json{{"value", std::move(entry)}};
    }
    return settings;
}

}  // namespace kelvanor::desk
