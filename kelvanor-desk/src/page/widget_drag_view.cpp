/*
 * Draws the title chip that stands for a widget while it is dragged. The drag view holds the
 * widget weakly and reads its title at each render, so it follows a rename and does not keep a
 * removed widget alive. The chip itself is drawn by a function that needs nothing but the widget.
 */
#include "kelvanor-desk/page/widget_drag_view.hpp"

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

kui::AnyElement render_widget_title_label(const TelemetryWidget& widget) {
    namespace design = orsolt::ui::design;
    auto chip = settings_form::tinted_chip(design::design_color("border"));
    chip.whitespace_nowrap()
        .text_color(design::design_color("foreground"))
        .child(kui::text(kui::SharedString(widget.title())));
    return kui::into_any(std::move(chip));
}

kui::AnyElement WidgetDragView::render(kui::Window&, kui::Context<WidgetDragView>& cx) {
    const auto live = widget.upgrade();
    // A widget released during the drag leaves an empty element in place of the chip.
    if (!live)
        return kui::into_any(kui::div());
    return render_widget_title_label(live->read(cx.app()));
}

kui::AnyView widget_drag_view(const kui::Entity<TelemetryWidget>& widget, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(WidgetDragView{widget.downgrade()}));
}

}  // namespace kelvanor::desk
