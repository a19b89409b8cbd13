#include "support/scatter_view_probe.hpp"

namespace kelvanor::desk::widgets {

const std::optional<traces::ChannelTrace>& ScatterViewProbe::y_trace(const ScatterView& view) {
    static const std::optional<traces::ChannelTrace> none;
    return view.y_axes_.empty() ? none : view.y_axes_.front().trace;
}

}  // namespace kelvanor::desk::widgets
