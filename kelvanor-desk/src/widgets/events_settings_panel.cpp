/*
 * Describes the scope and source selects of an events widget and applies a picked entry to its
 * saved settings. A label's position in its list is the number stored in the filter: the panel
 * reads the number as an index, and the with_ functions store a picked index as the number.
 * Reordering a list would therefore change what saved widgets mean.
 */
#include "kelvanor-desk/widgets/events_settings_panel.hpp"

#include <algorithm>

namespace kelvanor::desk {

using application::records::widgets::EventScope;

const std::vector<std::string>& event_scope_labels() {
    static const std::vector<std::string> labels = {"Selected outings", "Selected laps",
                                                    "Visible range", "All loaded outings"};
    return labels;
}

const std::vector<std::string>& event_source_labels() {
    static const std::vector<std::string> labels = {"All sources", "Recorded", "Scripts"};
    return labels;
}

// A source past the end shows the last label, so 7 reads "Scripts".
const std::string& event_source_label(std::uint8_t source) {
    const auto& labels = event_source_labels();
    return labels[std::min<std::size_t>(source, labels.size() - 1)];
}

std::optional<EventsSettingsPanel> events_settings_panel(const SavedEventsWidget* widget) {
    if (widget == nullptr)
        return std::nullopt;
    // A saved scope of 9 is clamped to 3 below, so at() cannot throw.
    const auto scope = static_cast<std::size_t>(widget->filter.scope);
    return EventsSettingsPanel{.scope = {.id = "events-scope",
                                         .current = event_scope_labels().at(
                                             std::min(scope, event_scope_labels().size() - 1)),
                                         .items = event_scope_labels()},
                               .source = {.id = "events-source",
                                          .current = event_source_label(widget->filter.source),
                                          .items = event_source_labels()}};
}

// Works on its own copy; an index past the labels returns it unchanged.
SavedEventsWidget with_event_scope(SavedEventsWidget widget, std::size_t index) {
    if (index < event_scope_labels().size())
        widget.filter.scope = static_cast<EventScope>(index);
    return widget;
}

SavedEventsWidget with_event_source(SavedEventsWidget widget, std::size_t index) {
    if (index < event_source_labels().size())
        widget.filter.source = static_cast<std::uint8_t>(index);
    return widget;
}

}  // namespace kelvanor::desk
