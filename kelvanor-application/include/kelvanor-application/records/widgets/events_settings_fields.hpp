#pragma once

// Field-by-field comparisons and copies of an events view's settings, by
// which a recorded change of some of its fields is taken back or repeated
// while the other fields keep their current values. The field names are
// "scope", "source" and "filters", compared byte for byte.

#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application::records::widgets {

// Same length and, position by position, the same types, text, bounds and
// unit; a bound that is NaN never equals anything, so such lists differ.
bool event_filter_lists_equal(const std::vector<EventFilter>& a, const std::vector<EventFilter>& b);

// Whether the two agree on every named field; false at the first name that is
// no field. An empty list of names is true.
bool events_settings_fields_equal(const EventsSettings& a, const EventsSettings& b,
                                  std::span<const std::string> names);

// The named fields of `source` replace those of `target`; names that are no
// field are skipped.
void copy_events_settings_fields(EventsSettings& target, const EventsSettings& source,
                                 std::span<const std::string> names);

}  // namespace kelvanor::application::records::widgets
