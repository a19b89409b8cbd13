#pragma once

// The settings each widget kind starts from: a new widget is built from them, and the
// settings features publish them as the defaults of their settings.

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application::records::widgets {

ValueSettings default_value_settings();
TableConfiguration default_table_settings();
HistogramSettings default_histogram_settings();
ScatterSettings default_scatter_settings();
TrackMapSettings default_track_map_settings();
StintSettings default_stint_settings();
EventsSettings default_events_settings();

}  // namespace kelvanor::application::records::widgets
