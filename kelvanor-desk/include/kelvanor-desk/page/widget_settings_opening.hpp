#pragma once
// Opening the settings of a page widget in the view settings dialog, beside a live preview of
// the widget. Every edit reaches the widget as it is made; Done and Cancel only close the panel.

#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

struct TelemetryWidget;

// Whether the widget's kind has a settings panel of its own.
bool has_widget_settings(const TelemetryWidget& widget);

// Nothing when another view's settings are open or the kind has no panel.
void open_widget_settings(const kui::Entity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app);

}  // namespace kelvanor::desk
