#pragma once
// The value widget's name field hands its edited text here: the widget keeps its aggregation and
// channel and takes the new name, and redraws. A widget of another kind is left alone.

#include <string>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// False when the widget is not a value widget.
bool rename_value_widget(const kui::Entity<TelemetryWidget>& widget, std::string name,
                         kui::App& app);

}  // namespace kelvanor::desk
