// Registering a plot's axes and traces as settings targets: each axis under the identity it holds
// now, through the view that moves with it, and each axis's traces as its children.

#include <vector>

#include "kelvanor-desk-model/state/settings_targets.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"

namespace kelvanor::desk {
namespace {

std::vector<application::Uuid> trace_identities(const PlotAxisTraces& axis) {
    std::vector<application::Uuid> identities;
    identities.reserve(axis.traces.size());
    for (const traces::ChannelTrace& trace : axis.traces)
        identities.push_back(application::Uuid{trace.id()});
    return identities;
}

}  // namespace

void TelemetryPlot::register_targets(kui::App& app) {
    auto& axes = targets_of<PlotAxisView>(app);
    auto& children = child_targets_of<PlotAxisView>(app);
    for (PlotAxisTraces& entry : axes_) {
        if (!entry.view)
            entry.view = app.new_entity_with(PlotAxisView{});
        // An axis moved in from another plot now lies in this one.
        app.update(*entry.view, [&](PlotAxisView& view, auto&) { view.plot = self_; });
        axes.register_target(entry.axis.id(), entry.view->downgrade());
        children.register_children(trace_identities(entry), entry.view->downgrade());
    }
}

}  // namespace kelvanor::desk
