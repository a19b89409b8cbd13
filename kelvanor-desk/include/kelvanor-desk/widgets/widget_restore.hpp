#pragma once
// What the catalogue says of a saved widget a page brings in, before the page builds it: the
// widget read as its kind's saved record, the channels it shows (a track map always one, its
// placeholder trace when it names none) within the kind's channel bounds, its data mode, and the
// laps it needs prepared (its lap scope). Only the first failure is reported: reading, then the
// channel count ("{kind} needs {min}–{max} channels, in the documented order.").

#include <cstdint>
#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"

namespace kelvanor::desk {

// none: no lap scope of its own; selected: the selected laps; all: every lap, not the selection.
enum class WidgetLapScope : std::uint8_t { none = 0, selected = 1, all = 2 };

struct RestoredWidget {
    std::vector<Json> channels;  // written saved channels, in the kind's slot order
    std::uint8_t data_mode = 0;
    WidgetLapScope lap_scope = WidgetLapScope::none;
};

// `saved` is the widget member of a saved widget of this kind.
std::expected<RestoredWidget, ApplicationError> restore_widget(const WidgetKindDescriptor& kind,
                                                               const Json& saved);
// The lap scope alone: the record is read and checked, the channels play no part.
std::expected<WidgetLapScope, ApplicationError> widget_lap_scope(const WidgetKindDescriptor& kind,
                                                                 const Json& saved);
// The lap scope of a widget of the page, by its kind; a record its kind refuses, or of no known
// kind, has none.
WidgetLapScope widget_lap_scope(
    const application::records::workspace_document::PersistedTelemetryWidget& widget);

}  // namespace kelvanor::desk
