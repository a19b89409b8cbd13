#pragma once
// The settings of the saved stint, lap table, value, events and histogram widgets as the settings
// features publish and change them. Their records hold what the saved form keeps in another shape
// (a stint axis's lap values beside its channels, a table's columns beside its metrics, a value
// widget's aggregation named where the saved form keeps it resolved, an events widget's rules,
// scope and source inside its saved filter, a histogram's lap and colour choices left out while
// they hold their defaults), so they are read from the saved widget and written back through the
// kind's own checks and apply, which keep the channels, metrics and scripts the widget has. Other
// kinds have no adapter.

#include <expected>
#include <optional>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"

namespace kelvanor::desk {

bool has_settings_adapter(std::string_view feature);

// The settings record of the saved widget (written as JSON); none when the widget does not read.
std::optional<application::Json> adapted_settings(std::string_view feature,
                                                  const application::Json& saved_widget);

// The saved widget with the whole settings record applied, or the kind's refusal: a stint's
// axis or channel counts that differ, a table whose saved metrics are missing or of another
// number than the columns ("Table columns changed."), a library script the table does not hold
// yet that fails the library's checks. A table's scope changes with the rest.
std::expected<application::Json, application::ApplicationError> with_adapted_settings(
    std::string_view feature, const application::Json& saved_widget,
    const application::Json& settings, const LibraryScripts& library);

}  // namespace kelvanor::desk
