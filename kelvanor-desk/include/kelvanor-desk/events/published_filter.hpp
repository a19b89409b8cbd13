#pragma once
// The filter of an events widget as the published page describes it: an object with the scope
// by name, the source as its plain number and the rules as saved documents write them, in that
// order. Readers of the page take a filter's keys in any order, so a page written this way
// reads back as the same widget.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::desk {

// Sets `widget`'s "filter" key (the object that describes an events widget) to `filter`.
void write_published_filter(const application::records::widgets::Filter& filter,
                            application::Json& widget);

// Rewrites the filter of every events widget in the written form of `row`, whose JSON is
// `written` (the row's type and content as its writer gives them).
void publish_events_filters(
    const application::records::workspace_document::PersistedTelemetryRow& row,
    application::Json& written);

}  // namespace kelvanor::desk
