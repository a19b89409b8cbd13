/*
 * Wires the controls of page rows to their page: the settings, remove, expand and drag actions of
 * a plot row, and the drag handles of widgets in a widget row. The callbacks run long after the
 * rows were drawn, so they capture ids and weak handles instead of references to a PageRow.
 * Changes go back through update_page, and drags carry the page they started from.
 */
#include "kelvanor-desk/page/row_controls.hpp"

#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/plot_settings_opening.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_drag_view.hpp"
#include "kelvanor-desk/plot/row_drag_preview.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

namespace {

// Pressing the handle and moving drags the row: its card follows the pointer and the page's
// drop targets and the side column take it.
std::function<kui::Div(kui::Div)> plot_drag_source(const PageRef& page, const PageRow& row) {
    // Stays empty when the view is not a TelemetryPlot. The row can still be dragged then, and the
    // preview function receives the empty handle.
    kui::WeakEntity<TelemetryPlot> plot;
    if (auto live = row.plot.view.downcast<TelemetryPlot>())
        plot = live->downgrade();
    const DraggedRow dragged{.kind = RowKind::Plot, .view = row.view_id(), .page = page};
    return [dragged, plot](kui::Div handle) -> kui::Div {
        return std::move(handle).on_drag(
            dragged, [plot](const DraggedRow&, kui::Point, kui::Window&, kui::App& app) {
                return plot_row_drag_preview(plot, app);
            });
    };
}

}  // namespace

PlotRowActions plot_row_actions(const PageRef& page, const PageRow& row, bool expanded) {
    // Copied out because row is a reference that the stored callbacks must not rely on.
    const kui::EntityId plot = row.view_id();
    return {
        .open_settings = [page, plot](kui::Window& w,
                                      kui::App& app) { open_plot_settings(page, plot, w, app); },
        .remove =
            [page, plot](kui::App& app) {
                update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                    // Clears the selection before the row goes, so that the page doesn't keep an
                    // id that no longer has a row.
                    if (p.selected_item == plot)
                        p.selected_item.reset();
                    (void)p.remove_item_by_entity(plot, pcx);
                });
            },
        .toggle_expanded =
            [page, plot](kui::App& app) {
                update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                    // Expanding is the same as being the selected item. Toggling the selected plot
                    // clears the selection, and toggling another one replaces it, so no two plots
                    // are selected at once.
                    p.selected_item = p.selected_item == plot ? std::nullopt : std::optional(plot);
                    pcx.emit(PageChanged{.target_changed = true});
                    pcx.notify();
                });
            },
        .expanded = expanded,
        .drag_source = plot_drag_source(page, row)};
}

// Gives each widget a fresh drag source that knows its current row and page. Plot rows and rows
// without a widget entity are skipped.
void hand_out_widget_drags(const PageRef& page, const std::vector<PageRow>& rows, kui::App& app) {
    for (const PageRow& row : rows) {
        if (row.kind != RowKind::Widgets || !row.widgets)
            continue;
        const kui::WeakEntity<TelemetryWidgetRow> source = row.widgets->downgrade();
        app.update(*row.widgets, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>&) {
            r.page = page;  // the row reports its layout changes to the page that draws it
        });
        // A copy of the handles, because the loop below updates entities through app and shouldn't
        // walk a list that is borrowed from it.
        const std::vector<kui::Entity<TelemetryWidget>> widgets = row.widgets->read(app).widgets;
        for (const auto& widget : widgets) {
            // The closure is stored in the widget it refers to. Holding that widget weakly avoids
            // a cycle in which it would keep itself alive.
            auto drag = [page, source, weak = widget.downgrade()](kui::Div handle) -> kui::Div {
                auto live_widget = weak.upgrade();
                auto live_row = source.upgrade();
                // If the widget or its row is gone, the handle comes back unchanged and can't
                // start a drag.
                if (!live_widget || !live_row)
                    return handle;
                return std::move(handle).on_drag(
                    DraggedWidget{.widget = *live_widget, .source = source, .page = page},
                    [](const DraggedWidget& dragged, kui::Point, kui::Window&, kui::App& a) {
                        return widget_drag_view(dragged.widget, a);
                    });
            };
            app.update(widget, [&](TelemetryWidget& w, kui::Context<TelemetryWidget>&) {
                w.drag_source = std::move(drag);
            });
        }
    }
}

}  // namespace kelvanor::desk
