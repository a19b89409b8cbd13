#include "kelvanor-desk/plot/plot_rows.hpp"

#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {
namespace {

PlotRowContent plot_row_content(const saved::PersistedTelemetryPlot& saved, kui::App& app) {
    kui::Entity<TelemetryPlot> plot = TelemetryPlot::create(app, saved);
    return {.view = kui::to_any_view(plot),
            .persisted = [plot](const kui::App& a) { return plot.read(a).to_persisted(); },
            .refresh_traces =
                [plot](kui::App& a) {
                    a.update(plot, [](TelemetryPlot&, kui::Context<TelemetryPlot>& cx) {
                        cx.notify();  // the next render refreshes the traces
                    });
                },
            .lay_out = plot_row_layout(plot)};
}

}  // namespace

void install_plot_rows(kui::App& app) {
    app.set_global(PlotRowMaker{.make = plot_row_content});
}

}  // namespace kelvanor::desk
