/*
 * Carries edited events settings into the widget's record and writes a filter out as JSON. The two
 * directions meet in the numeric source code: apply_events_settings stores it and
 * write_published_filter passes it on unchanged, while the scope is stored as an enum and
 * published by name.
 */
#include "kelvanor-desk/events/events_settings_apply.hpp"

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"

namespace kelvanor::desk {

namespace widgets = application::records::widgets;

namespace {

const char* scope_name(widgets::EventScope scope) {
    switch (scope) {
        case widgets::EventScope::SelectedOutings:
            return "SelectedOutings";
        case widgets::EventScope::SelectedLaps:
            return "SelectedLaps";
        case widgets::EventScope::VisibleRange:
            return "VisibleRange";
        case widgets::EventScope::All:
            return "All";
    }
    // Reached only for a value outside the named scopes, such as one cast from a number.
    return "SelectedOutings";
}

}  // namespace

// These numbers are stored in the record and published, so renumbering them changes the meaning of
// filters already written.
std::uint8_t event_source_code(widgets::EventSource source) {
    switch (source) {
        case widgets::EventSource::all:
            return 0;
        case widgets::EventSource::recorded:
            return 1;
        case widgets::EventSource::scripts:
            return 2;
    }
    return 0;
}

std::expected<void, application::ApplicationError> apply_events_settings(
    widgets::PersistedEventsWidget& widget, widgets::EventsSettings settings) {
    // Checked before the first assignment, so a refused filter leaves the widget as it was.
    if (auto checked = validate_event_filter_alternatives(settings.filters); !checked)
        return checked;
    widget.filter.scope = settings.scope;
    widget.filter.source = event_source_code(settings.source);
    widget.filter.event = std::move(settings.filters);
    return {};
}

void write_published_filter(const widgets::Filter& filter, application::Json& out) {
    // Made an array up front, so a filter without rules is published as an empty array.
    application::Json rules = application::Json::array();
    for (const widgets::EventFilter& rule : filter.event) {
        application::Json written = application::Json::object();
        application::write_declared_fields(widgets::EventFilter::spec(), rule, written);
        rules.push_back(std::move(written));
    }
    application::Json published = application::Json::object();
    published["scope"] = scope_name(filter.scope);
    published["source"] = filter.source;
    published["event"] = std::move(rules);
    out["filter"] = std::move(published);
}

}  // namespace kelvanor::desk
