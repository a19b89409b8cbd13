/*
 * Answers whether an axis id is held by a plot of a page, either by any of its plots or just by
 * the one whose settings are open. Both questions go through one search over the page's rows and
 * column rows, which reads the live plot views in order and stops at the first match.
 */
#include "kelvanor-desk/page/axis_membership.hpp"

#include <algorithm>
#include <functional>

#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

bool plot_holds_axis(const TelemetryPlot& plot, const Uuid& axis) {
    return std::ranges::any_of(plot.axes(),
                               [&](const PlotAxisTraces& held) { return held.axis.id() == axis; });
}

// True at the first plot of the page that `accept` takes.
bool any_plot(const TelemetryPage& page, const kui::App& app,
              const std::function<bool(const TelemetryPlot&)>& accept) {
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (row.kind != RowKind::Plot)
                continue;
            // A plot row whose view gives no plot entity is passed over, not treated as an error.
            const auto plot = row.plot.view.downcast<TelemetryPlot>();
            if (plot && accept(plot->read(app)))
                return true;
        }
    }
    return false;
}

}  // namespace

bool page_holds_axis(const TelemetryPage& page, const Uuid& axis, const kui::App& app) {
    return any_plot(page, app,
                    [&](const TelemetryPlot& plot) { return plot_holds_axis(plot, axis); });
}

bool open_settings_plot_holds_axis(const TelemetryPage& page, const Uuid& axis,
                                   const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    if (open == nullptr || !open->view)
        return false;
    // Holding the axis is not enough here: the plot's id must also equal the open view, so an axis
    // of another plot gives false.
    return any_plot(page, app, [&](const TelemetryPlot& plot) {
        return plot.id().bytes == *open->view && plot_holds_axis(plot, axis);
    });
}

}  // namespace kelvanor::desk
