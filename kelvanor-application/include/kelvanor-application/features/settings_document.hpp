#pragma once

// The published workspace settings document as the settings service reads it:
// {"revision", "pages": [{"configurations": [{"id", "feature", "settings"}]}],
// "configuration_index": {target id: {object id: [page index, position]}}}.
// The publisher builds one configuration object per plot axis, plot trace and
// widget, and adds the index before each publication; the settings
// operations follow the index to an object's settings.

#include <expected>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// {"id", "feature", "settings"} with the settings in their record's own JSON form.
Json settings_configuration_object(const Uuid& id, std::string_view target, Json settings);

template <typename Settings>
Json settings_configuration_object(const Uuid& id, std::string_view target,
                                   const Settings& settings) {
    return settings_configuration_object(id, target, write_value<Record<Settings>>(settings));
}

// Adds or replaces "configuration_index" in place; a document that is not an
// object is left alone. Configurations without a text "id" and "feature" are
// skipped but keep their positions.
void build_configuration_index(Json& document);

// The document's non-negative integer "revision", else unavailable
// "Workspace settings have not been published.".
std::expected<std::uint64_t, ApplicationError> read_workspace_revision(const Json& document);

// The configuration at an index location [page index, position, ...], or none
// when the location is malformed or leads nowhere. Nothing is copied.
const Json* lookup_page_configuration_json(const Json& document, const Json& location);

}  // namespace kelvanor::application
