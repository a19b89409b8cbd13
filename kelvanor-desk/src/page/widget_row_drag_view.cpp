/*
 * Draws the chip shown while a whole widget row is dragged. The view keeps just the number of
 * widgets, taken when the drag view is created, and makes its title from it at each render. It
 * holds no handle to the row, so later changes to the row do not alter the chip.
 */
#include "kelvanor-desk/page/widget_row_drag_view.hpp"

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

kui::AnyElement WidgetRowDragView::render(kui::Window&, kui::Context<WidgetRowDragView>&) {
    namespace design = orsolt::ui::design;
    auto chip = settings_form::tinted_chip(design::design_color("border"));
    chip.flex()
        .flex_row()
        .items_center()
        .whitespace_nowrap()
        .text_color(design::design_color("foreground"))
        .child(kui::text(kui::SharedString(widget_row_drag_title(widget_count))));
    return kui::into_any(std::move(chip));
}

kui::AnyView widget_row_drag_view(std::size_t widget_count, kui::App& app) {
    return kui::to_any_view(app.new_entity_with(WidgetRowDragView{widget_count}));
}

}  // namespace kelvanor::desk
