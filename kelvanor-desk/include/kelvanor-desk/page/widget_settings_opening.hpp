#pragma once
// The "Settings" header action of a lap table or stint widget: the view settings panel opens with
// the kind's settings view as its editor and the widget itself as its preview. The settings view
// changes the widget at once, so Done and a dismissal only keep what the panel changed as one
// undoable edit of the pages, and Cancel puts the pages back as they were. While a panel is open, a
// further opening does nothing; a widget of another kind, or one not drawn yet, opens nothing.

#include <cstdint>

#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

struct TelemetryWidget;
enum class WidgetKind : std::uint8_t;

// What the preview of a widget's settings takes from the pointer: the lists of the events and
// table widgets scroll under the wheel; the stint's view is moved as on its page; the track map
// takes nothing but what its cover passes on to its viewport; the other kinds take nothing.
PreviewPointer widget_preview_pointer(WidgetKind kind);

// True when the widget's kind has a settings view.
bool has_widget_settings(const TelemetryWidget& widget);
// True while the open settings panel is this widget's: its header's Settings is then shown on.
bool widget_settings_shown(const TelemetryWidget& widget, const kui::App& app);

void open_widget_settings(const kui::WeakEntity<TelemetryWidget>& widget, kui::Window& window,
                          kui::App& app);

}  // namespace kelvanor::desk
