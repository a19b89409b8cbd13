/*
 * Makes the small titled box that stands for a plot row while it is dragged. plot_row_drag_preview
 * reads the plot's title once, creates the preview entity with it, gives the plot a handle to that
 * entity and returns it as a view. Rendering then needs only the stored title, not the plot.
 */
#include "kelvanor-desk/plot/row_drag_preview.hpp"

#include "kelvanor-desk/plot/plot_title.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

}  // namespace

kui::AnyElement RowDragPreview::render(kui::Window& window, kui::Context<RowDragPreview>&) {
    // Sizes are written as pixels at a rem of 14 and scaled from there: the 240 limit becomes 480
    // at a rem of 28.
    const float rem = window.rem_size();
    const kui::Hsla foreground = design::design_color("foreground");
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::px(4.0F / 14.0F * rem))
            .px(kui::px(8.0F / 14.0F * rem))
            .py(kui::px(4.0F / 14.0F * rem))
            .max_w(kui::px(240.0F / 14.0F * rem))
            .rounded(kui::px(8.0F / 14.0F * rem))
            .border_1()
            .border_color(design::design_color("accent"))
            .bg(design::design_color("panel"))
            .opacity(0.9F)
            .text_color(foreground)
            .whitespace_nowrap()
            .overflow_hidden()
            .child(
                orsolt::ui::Icon(IconName::path(IconName::figma_ellipsis)).with_color(foreground))
            .child(kui::text(kui::SharedString(title))));
}

kui::AnyView plot_row_drag_preview(const kui::WeakEntity<TelemetryPlot>& plot, kui::App& app) {
    std::string title = "Plot";
    // If the plot is already gone, the preview keeps the plain title set above.
    if (const auto live = plot.upgrade())
        title = plot_title(live->read(app));
    const auto preview = app.new_entity_with(RowDragPreview{std::move(title)});
    (void)app.update(plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
        // The handle is weak, so the plot does not keep the preview alive after the drag's view is
        // dropped.
        p.set_drag_view(preview.downgrade());
        cx.notify();
    });
    return kui::to_any_view(preview);
}

}  // namespace kelvanor::desk
