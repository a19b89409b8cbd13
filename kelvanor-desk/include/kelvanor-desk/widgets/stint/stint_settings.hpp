#pragma once
// The stint widget's settings as one record, read from and applied to its saved form: the
// label, what it shows, how laps are coloured and each axis with one lap value per channel.
// Settings never add, remove or move channels: a change whose axis or per-axis channel counts
// differ from the widget's is refused as a conflict, and nothing changes on any refusal.

#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/widgets/aggregation_script_bindings.hpp"

namespace kelvanor::desk {

using StintSettings = application::records::widgets::StintSettings;
using PersistedStintWidget = application::records::widgets::PersistedStintWidget;

// The label, at most four axes and eight channels, each axis's own checks, and no lap value
// `current`; the first failure.
std::expected<void, application::ApplicationError> validate_stint_settings(
    const StintSettings& settings);

// The settings a saved widget describes; a script lap value becomes its library reference.
StintSettings stint_settings_of(const PersistedStintWidget& saved);

// The library scripts of the settings' lap values bound against the library, axis by axis: a
// value that the previous settings' axis of the same position holds is not looked up again.
std::expected<AggregationScriptBindings, application::ApplicationError> check_stint_setting_scripts(
    const StintSettings& settings, const StintSettings* previous, const LibraryScripts& library);

// The lap value to store for a setting, given the channel's current one: a built-in as itself, a
// script reference when it was bound (`bound`) or names the current script unchanged.
std::expected<application::records::script_settings::SavedAggregation,
              application::ApplicationError>
resolve_stint_lap_value(
    const application::records::script_settings::AggregationSetting& setting,
    const application::records::script_settings::SavedAggregation& current,
    const application::records::script_settings::SavedAggregation* bound = nullptr);

// The settings applied to a saved widget's JSON object, taking the bound scripts; callers apply
// to a copy, since a conflict found at a later axis is reported after the earlier axes were
// written.
std::expected<void, application::ApplicationError> apply_stint_settings_to_saved_widget(
    application::Json& saved, const StintSettings& settings,
    const AggregationScriptBindings& bindings = {});

}  // namespace kelvanor::desk
