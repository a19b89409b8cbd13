#pragma once
// A value widget's own settings, its label and its aggregation, read from and applied to its
// saved form. The saved form keeps the aggregation resolved (a built-in, or the library script
// kept whole); the settings name it (a built-in, or the script's library path), so a script
// setting is taken when it names the aggregation the widget already has, or when the script
// library binds it.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::desk {

// The saved name, and the aggregation in its setting form.
application::records::widgets::ValueSettings value_settings_of(
    const application::records::widgets::PersistedValueWidget& saved);

// The settings' name and aggregation stored in `saved`; the label checked first, then the
// aggregation: `bound` when the script library bound it, else resolved against the widget's own.
// A refusal changes nothing.
std::expected<void, application::ApplicationError> apply_value_settings(
    application::records::widgets::PersistedValueWidget& saved,
    const application::records::widgets::ValueSettings& settings,
    const application::records::script_settings::SavedAggregation* bound = nullptr);

}  // namespace kelvanor::desk
