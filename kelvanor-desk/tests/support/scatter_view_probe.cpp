/*
 * Reads the traces straight from a scatter's Y axes, without copying them.
 */
#include "support/scatter_view_probe.hpp"

namespace kelvanor::desk::widgets {

const std::optional<traces::ChannelTrace>& ScatterViewProbe::y_trace(const ScatterView& view) {
    // The result is a reference, so the case without axes needs an object that outlives the call.
    static const std::optional<traces::ChannelTrace> none;
    return view.y_axes_.empty() ? none : view.y_axes_.front().trace;
}

std::vector<const traces::ChannelTrace*> ScatterViewProbe::y_traces(const ScatterView& view) {
    std::vector<const traces::ChannelTrace*> traces;
    // An axis without a trace gives null, so positions match the axes.
    for (const auto& axis : view.y_axes_)
        traces.push_back(axis.trace ? &*axis.trace : nullptr);
    return traces;
}

}  // namespace kelvanor::desk::widgets
