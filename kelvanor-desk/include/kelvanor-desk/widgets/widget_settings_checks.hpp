#pragma once
// The checks a saved widget's own settings pass before a page brings it in, each kind's as its
// settings feature checks them, the first failure returned as it is:
// - value: the label rule on its name;
// - table: a metric sort must name a column that holds the sort's aggregation ("The sort column
//   or aggregation is not present in this table."), then the table configuration's checks;
// - histogram: its settings members read as the histogram's settings (the others, such as the
//   channel, left aside), then the label, bucket and bound checks;
// - scatter: its settings as construction checks them (label, bounds, point styling, axes);
// - track_map: the track map settings' checks;
// - stint: the stint settings' checks;
// - events: a source it knows ("Unknown event source."), then the filter alternatives' checks.
// A record its kind cannot read fails with the reader's message.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk {

// `saved` is the widget member of a saved widget of this kind.
std::expected<void, ApplicationError> check_saved_widget_settings(const WidgetKindDescriptor& kind,
                                                                  const Json& saved);

}  // namespace kelvanor::desk
