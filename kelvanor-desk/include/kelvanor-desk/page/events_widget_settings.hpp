#pragma once
// The settings of an events widget, opened from its header's "Settings": which outings, laps or
// range its events come from and whether they are recorded ones, the detectors' or both. A
// choice is written into the widget's saved form at once, so the list follows it and the page
// saves it; closing the dialog keeps what was chosen.

#include "kelvanor-desk/page/telemetry_widget_row.hpp"

namespace kelvanor::desk {

inline constexpr const char* events_settings_title = "Events";

// Opens the dialog for the widget; a widget of another kind, or one that is gone, opens nothing.
void open_events_widget_settings(const kui::WeakEntity<TelemetryWidget>& widget,
                                 kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
