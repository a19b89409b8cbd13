#pragma once
// New events settings (filter rules, scope, source) applied to an events widget's saved form,
// after the rules passed the filter check every path applies (a refused list leaves the widget as
// it was); and the `filter` object ({scope, source, event}, in that order) an events widget
// publishes.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::desk {

// The saved source code of a settings source: 0 all, 1 recorded, 2 scripts.
std::uint8_t event_source_code(application::records::widgets::EventSource source);

std::expected<void, application::ApplicationError> apply_events_settings(
    application::records::widgets::PersistedEventsWidget& widget,
    application::records::widgets::EventsSettings settings);

void write_published_filter(const application::records::widgets::Filter& filter,
                            application::Json& out);

}  // namespace kelvanor::desk
