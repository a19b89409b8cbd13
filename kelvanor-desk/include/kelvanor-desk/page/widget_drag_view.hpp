#pragma once
// What follows the pointer while a widget is dragged by its header's handle: the widget's title
// label, the title its header shows as one text in a small chip tinted in the border colour.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/view.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct TelemetryWidget;

// The widget's title ("Events" for an events widget, "Map" for a track map without a name, else
// its name, possibly empty) as a single text in a small padded box of the theme.
kui::AnyElement render_widget_title_label(const TelemetryWidget& widget);

struct WidgetDragView {
    kui::WeakEntity<TelemetryWidget> widget;

    // Nothing once the widget is gone.
    kui::AnyElement render(kui::Window& window, kui::Context<WidgetDragView>& cx);
};

kui::AnyView widget_drag_view(const kui::Entity<TelemetryWidget>& widget, kui::App& app);

}  // namespace kelvanor::desk
