/*
 * Tells the app how to turn a saved telemetry plot into a row: a global maker creates the plot and
 * wraps it as row content.
 */
#include "kelvanor-desk/plot/plot_rows.hpp"

#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {
namespace {

PlotRowContent plot_row_content(const saved::PersistedTelemetryPlot& saved, kui::App& app) {
    return plot_row_of(TelemetryPlot::create(app, saved));
}

}  // namespace

void install_plot_rows(kui::App& app) {
    app.set_global(PlotRowMaker{.make = plot_row_content});
}

}  // namespace kelvanor::desk
