#pragma once
// What the events widget's settings panel shows: the scope select ("events-scope") and the
// source select ("events-source") with their current labels and every choice, above the
// widget's filter editor. A choice changes a copy of the widget's settings, which the widget
// applies; the panel of a widget that has gone shows nothing.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

using SavedEventsWidget = application::records::widgets::PersistedEventsWidget;

struct EventsSettingsSelect {
    std::string id;
    std::string current;
    std::vector<std::string> items;
};

struct EventsSettingsPanel {
    EventsSettingsSelect scope;
    EventsSettingsSelect source;
};

// The labels in list order: four scopes, three sources.
const std::vector<std::string>& event_scope_labels();
const std::vector<std::string>& event_source_labels();
// A stored source past the third shows the third label.
const std::string& event_source_label(std::uint8_t source);

std::optional<EventsSettingsPanel> events_settings_panel(const SavedEventsWidget* widget);

// The copy a choice hands to the widget; an index past the list changes nothing.
SavedEventsWidget with_event_scope(SavedEventsWidget widget, std::size_t index);
SavedEventsWidget with_event_source(SavedEventsWidget widget, std::size_t index);

}  // namespace kelvanor::desk
