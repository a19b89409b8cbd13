/*
 * Draws the hover overlays of a page's plots in one layer laid over the page, instead of inside
 * each plot. Every render gathers the plots from the main and column rows, marks each as hosted so
 * that it leaves its overlay to this layer, and places the overlay over the plot's measured
 * bounds. Positions depend on bounds recorded during layout, so a plot that has not been measured
 * gets its overlay on a later frame.
 */
#include "kelvanor-desk/plot/hover_layer.hpp"

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

struct HostedPlot {
    kui::Entity<TelemetryPlot> plot;
    bool last_row = false;
};

// The plot rows of a list, the last of them flagged.
void collect_plots(const std::vector<PageRow>& rows, std::vector<HostedPlot>& out) {
    // Marks where this list begins in the shared output, so a list without plots flags nothing.
    // With plots A and B in the main rows and C in the column, both B and C are flagged.
    const std::size_t first = out.size();
    for (const PageRow& row : rows) {
        if (row.kind != RowKind::Plot)
            continue;
        if (auto plot = row.plot.view.downcast<TelemetryPlot>())
            out.push_back({*plot, false});
    }
    if (out.size() > first)
        out.back().last_row = true;
}

// The canvas paints nothing and serves to record the layer's bounds at layout. They sit behind a
// shared pointer because the callback runs after this function has returned.
kui::Div layer_box(const std::shared_ptr<std::optional<kui::Bounds>>& own_bounds) {
    return kui::div()
        .id(kui::ElementId(kui::SharedString("plot-hover-layer")))
        .absolute()
        .inset(kui::px(0))
        .child(
            kui::canvas([own_bounds](kui::Bounds b, kui::Window&, kui::App&) { *own_bounds = b; },
                        [](kui::Bounds, kui::Window&, kui::App&) {})
                .absolute()
                .inset(kui::px(0)));
}

}  // namespace

kui::AnyElement HoverLayer::render(kui::Window& window, kui::Context<HoverLayer>& cx) {
    kui::Div layer = layer_box(own_bounds);
    // The bare layer is still returned here, so its bounds keep being measured while no overlays
    // are shown.
    if (!page || window.has_active_drag())
        return kui::into_any(std::move(layer));
    kui::App& app = cx.app();
    const auto page_entity = page->upgrade();
    if (!page_entity)
        return kui::into_any(std::move(layer));
    // The plot handles are copied out first, so the reference into the page is gone before the
    // plots are updated below.
    std::vector<HostedPlot> plots;
    {
        // The main rows, then the side column's. An expanded item is all the page shows, and
        // an expanded plot draws its own controls.
        const TelemetryPage& read = page_entity->read(app);
        if (read.has_selected_item(app))
            return kui::into_any(std::move(layer));
        collect_plots(read.rows, plots);
        collect_plots(read.column_rows, plots);
    }
    // Until the layer has been measured, a default Bounds stands in for its own.
    const kui::Point origin = own_bounds->value_or(kui::Bounds{}).origin;
    for (const HostedPlot& hosted : plots) {
        kui::AnyElement overlay;
        std::optional<kui::Bounds> bounds;
        app.update(hosted.plot, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& pcx) {
            bounds = plot.measured_bounds();
            // Checked before the flag is set, so the plot is notified only when it changes over
            // and not on every render.
            if (!plot.overlay_hosted())
                pcx.notify();  // the plot stops drawing its own overlay
            plot.set_overlay_hosted(true, hosted.last_row);
            if (bounds)
                overlay = plot.render_overlay(hosted.last_row, window, pcx);
        });
        if (!bounds)
            continue;  // not laid out yet: its overlay follows the next frame
        // Plot bounds and layer origin share one coordinate space, while the child is placed
        // relative to the layer: a plot at left 340 in a layer starting at 300 goes to 40.
        layer.child(kui::div()
                        .absolute()
                        .left(kui::px(bounds->left() - origin.x))
                        .top(kui::px(bounds->top() - origin.y))
                        .w(kui::px(bounds->size.width))
                        .h(kui::px(bounds->size.height))
                        .child(kui::div()
                                   .id(kui::ElementId(kui::SharedString("plot-hover-overlay"),
                                                      hosted.plot.id()))
                                   .w_full()
                                   .h_full()
                                   .child(std::move(overlay))));
    }
    return kui::into_any(std::move(layer));
}

}  // namespace kelvanor::desk
